#include "app_menu_bar.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app_log.h"
#include "common/dialog_manager.h"
#include "common/i18n_extensions.h"
#include "config.h"
#include "utils.h"

QPointer<AppMenuBar> AppMenuBar::_instance;

AppMenuBar* AppMenuBar::instance()
{
    if (!_instance)
        _instance = new AppMenuBar;
    return _instance;
}

void AppMenuBar::init(QMainWindow* window)
{
    _window = window;
    if (utils::is_windows())
        window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    setParent(window);
    QMenuBar* bar = window->menuBar();
    bar->setNativeMenuBar(true);
    bar->setStyleSheet(utils::read_style_sheet(QStringLiteral("menu.qss")));
    _system_menu = bar->addMenu(QString());
    _file_menu = bar->addMenu(QString());
    _edit_menu = bar->addMenu(QString());
    _delete_action = _edit_menu->addAction(QString());
    // The central widget's Delete shortcut is the window's one binding of the key: the item
    // shows it, but reacts to it only while its own menu has the focus.
    _delete_action->setShortcut(QKeySequence(QKeySequence::Delete));
    _delete_action->setShortcutContext(Qt::WidgetShortcut);
    connect(_delete_action, &QAction::triggered, this, [this] { _triggered(DeleteFiles); });
    _window_menu = bar->addMenu(QString());
    _help_menu = bar->addMenu(QString());
    _retranslate_ui();
}

void AppMenuBar::_retranslate_ui()
{
    if (!_system_menu)
        return;
    _system_menu->setTitle(QString::fromUtf8(config::APP_NAME));
    _file_menu->setTitle(I18nMixin::translate("navigation_bar_file"));
    _edit_menu->setTitle(I18nMixin::translate("navigation_bar_file_edit"));
    _delete_action->setText(I18nMixin::translate("navigation_bar_file_edit_delete"));
    _window_menu->setTitle(I18nMixin::translate("navigation_bar_file_window"));
    _help_menu->setTitle(I18nMixin::translate("navigation_bar_file_help"));
}

void AppMenuBar::_add(int event, QObject* owner, const std::string& key, std::function<void()> call)
{
    std::vector<Handler>& handlers = _events[event];
    if (!key.empty()) {
        for (const Handler& handler : handlers) {
            if (handler.owner == owner && handler.key == key)
                return;
        }
    }
    handlers.push_back({owner, owner != nullptr, key, std::move(call)});
}

void AppMenuBar::add_event(int event, QObject* context, std::function<void()> func)
{
    _add(event, context, {}, std::move(func));
}

void AppMenuBar::emit_event(int event)
{
    app_log::info("app menu emit event {}", event);
    auto found = _events.find(event);
    if (found == _events.end())
        return;
    std::vector<Handler>& handlers = found->second;
    const auto gone = [](const Handler& handler) { return handler.owned && handler.owner.isNull(); };
    std::erase_if(handlers, gone);
    // A handler may add handlers: call a copy.
    const std::vector<Handler> calls = handlers;
    for (const Handler& handler : calls) {
        if (!gone(handler))
            handler.call();
    }
}

void AppMenuBar::_triggered(int event)
{
    if (DialogManager::instance().has_dialog_show())
        return;
    emit_event(event);
}
