/*
 * Fills the main window's menu bar and turns chosen items into numbered events. init builds the
 * menus in a fixed order, because later menus reuse actions and window flags made by earlier ones.
 * Items made by _bus_action end in emit_event, which calls the handlers registered for that
 * number; others, such as About and the centring item, act here directly. Guarded items pass
 * through _triggered, which ignores them while a dialog is shown. Titles and texts are left empty
 * during building and filled in by _retranslate_ui.
 */
#include "app_menu_bar.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <utility>

#include "app_log.h"
#include "common/dialog_manager.h"
#include "common/i18n_extensions.h"
#include "components/about_dialog.h"
#include "config.h"
#include "update/updater.h"
#include "utils.h"

QPointer<AppMenuBar> AppMenuBar::_instance;

// The QPointer turns null when the window that owns the menu bar object is destroyed. The next
// call then makes a fresh object, without menus or handlers until they are added again.
AppMenuBar* AppMenuBar::instance()
{
    if (!_instance)
        _instance = new AppMenuBar;
    return _instance;
}

namespace {

const char* const MenuBarStyleSheet = R"(
QMenuBar {
    background-color: rgba(239, 244, 249, 1);
    spacing: 3px;
    font-size: 12px;
    font-weight: 500;
    color: rgba(27, 27, 27, 0.90);
}
QMenuBar::item {
    font-size: 12px;
    font-weight: 500;
    color: rgba(27, 27, 27, 0.90);
    background: transparent;
}
QMenu {
    background-color: #262626;
    font-size: 16px;
    padding: 10px;
    border: 1px solid rgba(77, 77, 77, 1);
    border-radius: 8px;
}
QMenu::separator {
    height: 1px;
    background-color: #3B3B3B;
    margin: 5px 0;
}
QMenu::item {
    background: transparent;
    padding: 10px 20px;
    color: white;
}
QMenu::item:selected {
    background-color: rgba(255, 191, 0, 0.5);
    border-radius: 8px;
}
QMenu::item:hover {
    color: rgba(255, 255, 255, 0.75);
    background-color: rgba(255, 191, 0, 0.25);
}
QMenu::item:pressed {
    color: rgba(255, 255, 255, 0.5);
    background-color: rgba(255, 191, 0, 0.25);
}
)";

// Every system but macOS gets the Windows arrangement, so that Import and the exports always
// sit in a menu.
bool windows_layout() { return !utils::is_macos(); }

// On macOS Qt takes ControlModifier as the Command key. ctrl(Qt::Key_X, Qt::ShiftModifier) is
// Ctrl+Shift+X elsewhere.
QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | more, key));
}

// An empty address means that no override is set.
QUrl& help_center_override()
{
    static QUrl url;
    return url;
}

}  // namespace

void AppMenuBar::init(QMainWindow* window)
{
    _window = window;
    // setWindowFlags hides a window that is already visible, so init belongs before the window is
    // shown.
    if (utils::is_windows())
        window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    // The window now owns this object and, through it, the actions created in _action.
    setParent(window);
    QMenuBar* bar = window->menuBar();
    bar->setNativeMenuBar(true);
    bar->setStyleSheet(QString::fromLatin1(MenuBarStyleSheet));
    // Order matters: this menu creates the About and settings actions that File and Help take up,
    // and the File menu creates the import and export actions that Edit takes up.
    _init_system_menu(bar);
    _init_file_menu(bar);
    _init_edit_menu(bar);
    _init_window_menu(bar);
    _init_help_menu(bar);
    _retranslate_ui();
}

QMenu* AppMenuBar::_add_menu(QMenuBar* menu_bar, bool plain)
{
    QMenu* menu = menu_bar->addMenu(QString());
    if (plain)
        return menu;
    // The style sheet rounds the menu's corners; translucency keeps the area outside the curve
    // from being painted as a square.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    // The File menu is the first one built with plain false, so it finds _file_menu unset and
    // derives the flags from its own; the later menus copy them from it.
    const Qt::WindowFlags flags = _file_menu ? _file_menu->windowFlags()
                                             : menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    menu->setWindowFlags(flags);
    return menu;
}

QAction* AppMenuBar::_action(const QKeySequence& shortcut, bool shortcut_in_context_menu)
{
    // Owned by this object and not by a menu, since addActions takes no ownership. That lets one
    // action stand in two menus.
    auto* action = new QAction(this);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (shortcut_in_context_menu)
        action->setShortcutVisibleInContextMenu(true);
    return action;
}

QAction* AppMenuBar::_bus_action(int event, bool guarded, const QKeySequence& shortcut, bool shortcut_in_context_menu)
{
    QAction* action = _action(shortcut, shortcut_in_context_menu);
    // The guarded form is dropped while a dialog is shown; the other always reaches the handlers.
    // The event number is captured by value, as the lambda outlives this call.
    if (guarded)
        connect(action, &QAction::triggered, this, [this, event] { _triggered(event); });
    else
        connect(action, &QAction::triggered, this, [this, event] { emit_event(event); });
    return action;
}

void AppMenuBar::_init_system_menu(QMenuBar* menu_bar)
{
    _system_menu = _add_menu(menu_bar, true);
    _about = _action({}, false);
    // On macOS this role moves the item into the application menu.
    _about->setMenuRole(QAction::ApplicationSpecificRole);
    connect(_about, &QAction::triggered, this, &AppMenuBar::_show_about);
    _personal_settings = _bus_action(SystemSettings, true, ctrl(Qt::Key_Period), true);
    _personal_settings->setMenuRole(QAction::ApplicationSpecificRole);
    _system_menu->addActions({_about, _personal_settings});
    // Only macOS gives this menu the application's name; elsewhere it would stand untitled in
    // the bar while its items are in File and Help as well.
    _system_menu->menuAction()->setVisible(!utils::is_linux());
}

void AppMenuBar::_init_file_menu(QMenuBar* menu_bar)
{
    _file_menu = _add_menu(menu_bar, false);
    // The central widget binds Ctrl+O to the same import dialog, so both keys open it.
    _import_files = _bus_action(Import, true, ctrl(Qt::Key_I), true);
    _export_xml = _bus_action(ExportXML, true, ctrl(Qt::Key_X, Qt::ShiftModifier), true);
    _export_aaf = _bus_action(ExportAAF, true, ctrl(Qt::Key_A, Qt::ShiftModifier), true);
    _hide = _action({}, false);
    connect(_hide, &QAction::triggered, this, [this] {
        if (_window)
            _window->showMinimized();
    });
    _exit = _action({}, false);
    // Closing the window first lets its close handling run before the loop ends.
    connect(_exit, &QAction::triggered, this, [this] {
        if (_window)
            _window->close();
        QCoreApplication::exit(0);
    });
    // The two conditions exclude each other. On macOS File holds import and the exports; elsewhere
    // it holds settings, hide and exit, and import and the exports go to the Edit menu.
    if (utils::is_macos())
        _file_menu->addActions({_import_files, _export_xml, _export_aaf});
    if (windows_layout())
        _file_menu->addActions({_personal_settings, _hide, _exit});
}

void AppMenuBar::_init_edit_menu(QMenuBar* menu_bar)
{
    _edit_menu = _add_menu(menu_bar, false);
    _sync_settings = _bus_action(SyncSettings, true, ctrl(Qt::Key_S), true);
    // The central widget's Delete shortcut is the window's one binding of the key: the item
    // shows it, but reacts to it only while its own menu has the focus.
    _delete_action = _bus_action(DeleteFiles, true, QKeySequence(Qt::Key_Delete), true);
    _delete_action->setShortcutContext(Qt::WidgetShortcut);
    _copy_timecode = _bus_action(CopyTimecode, false, ctrl(Qt::Key_C, Qt::ShiftModifier));
    _select_all_audio = _bus_action(SelectAllAudio, false);
    _select_all_video = _bus_action(SelectAllVideo, false);
    _select_all_aTC = _bus_action(SelectAllATC, false);
    _read_audio_tc = _bus_action(ReadATC, true, ctrl(Qt::Key_R), true);
    _new_group = _bus_action(NewGroup, true, ctrl(Qt::Key_G), true);
    if (windows_layout())
        _edit_menu->addActions({_import_files, _export_xml, _export_aaf});
    _edit_menu->addActions({_sync_settings, _delete_action, _copy_timecode, _select_all_audio, _select_all_video,
                            _select_all_aTC, _read_audio_tc, _new_group});
}

void AppMenuBar::_init_window_menu(QMenuBar* menu_bar)
{
    _window_menu = _add_menu(menu_bar, false);
    _restore_layout = _bus_action(RestoreLayout, false);
    _restore_layout->setIconVisibleInMenu(false);
    // A single letter without a modifier works anywhere in the window, though a text field with
    // the focus takes the key first.
    _hide_tool_bar = _bus_action(HideToolBar, false, QKeySequence(Qt::Key_H));
    _hide_tool_bar->setIconVisibleInMenu(true);
    _show_tool_bar = _bus_action(ShowToolBar, false, QKeySequence(Qt::Key_T));
    _show_tool_bar->setIconVisibleInMenu(true);
    _center_window = _action(QKeySequence(Qt::Key_C), false);
    _center_window->setIconVisibleInMenu(true);
    connect(_center_window, &QAction::triggered, this, [this] {
        if (_window)
            _centered_window(_window);
    });
    _window_menu->addActions({_restore_layout, _hide_tool_bar, _show_tool_bar, _center_window});
}

void AppMenuBar::_init_help_menu(QMenuBar* menu_bar)
{
    _help_menu = _add_menu(menu_bar, false);
    _help = _action({}, false);
    connect(_help, &QAction::triggered, this, &AppMenuBar::_link_to_help);
    _feed_back = _bus_action(Feedback, false);
    _check_for_updates = _bus_action(CheckForUpdates, false);
    _help_menu->addActions({_help, _feed_back, _check_for_updates});
    // The same action as in the system menu, so its text and handler are shared.
    if (windows_layout())
        _help_menu->addAction(_about);
}

void AppMenuBar::_retranslate_ui()
{
    // Before init there are no menus or actions to name.
    if (!_system_menu)
        return;
    // The system menu keeps its empty title in every language.
    _file_menu->setTitle(I18nMixin::translate("navigation_bar_file"));
    _edit_menu->setTitle(I18nMixin::translate("navigation_bar_file_edit"));
    _window_menu->setTitle(I18nMixin::translate("navigation_bar_file_window"));
    _help_menu->setTitle(I18nMixin::translate("navigation_bar_file_help"));
    // Every action needs an entry here, because none receives a text when it is created. The
    // actions must all exist by now, which is why init calls this last.
    const std::pair<QAction*, const char*> texts[] = {
        {_about, "navigation_bar_sync"},
        {_personal_settings, "navigation_bar_sync_setting"},
        {_import_files, "navigation_bar_file_import"},
        {_export_xml, "navigation_bar_file_export_xml"},
        {_export_aaf, "navigation_bar_file_export_aaf"},
        {_sync_settings, "navigation_bar_file_edit_sync_set"},
        {_delete_action, "navigation_bar_file_edit_delete"},
        {_copy_timecode, "navigation_bar_file_edit_copy"},
        {_select_all_audio, "navigation_bar_file_edit_all_audio"},
        {_select_all_video, "navigation_bar_file_edit_all_video"},
        {_select_all_aTC, "navigation_bar_file_edit_all_atc"},
        {_restore_layout, "navigation_bar_file_window_defaut"},
        {_hide_tool_bar, "navigation_bar_file_window_hide"},
        {_show_tool_bar, "navigation_bar_file_window_show"},
        {_center_window, "navigation_bar_file_window_position"},
        {_help, "navigation_bar_file_help"},
        {_feed_back, "navigation_bar_file_help_feedback"},
        {_check_for_updates, "navigation_bar_file_help_update"},
        {_read_audio_tc, "navigation_bar_file_edit_read_tc"},
        {_new_group, "navigation_bar_file_edit_group"},
        {_exit, "navigation_bar_sync_logout"},
        {_hide, "navigation_bar_sync_hide"},
    };
    for (const auto& [action, key] : texts)
        action->setText(I18nMixin::translate(key));
}

void AppMenuBar::_show_about()
{
    // About does not go through _triggered, so it makes the same check itself.
    if (DialogManager::instance().has_dialog_show())
        return;
    // The same short form as the settings page shows: "V 1.9", not the whole version.
    auto* about = new ::About(_window, Updater::instance()->current_version_display());
    about->exec();
}

QUrl AppMenuBar::help_center_url()
{
    // A path that begins with a slash replaces the whole path of the base address when resolved,
    // so only the scheme and host remain of it.
    if (!help_center_override().isEmpty())
        return help_center_override();
    // The help centre lies on the service's host, beside its "/api/".
    return QUrl(QString::fromUtf8(config::GLOBAL_SERVICE_BASE_URL)).resolved(QUrl(QStringLiteral("/support/helpcenter")));
}

// Passing an empty address brings back the default page.
void AppMenuBar::set_help_center_url(const QUrl& url) { help_center_override() = url; }

void AppMenuBar::_link_to_help() { QDesktopServices::openUrl(help_center_url()); }

void AppMenuBar::_centered_window(QMainWindow* window)
{
    // The frame is measured because move() places the frame of a window, not its content. On a
    // free area of 1920 by 1040 at the origin, a frame of 1000 by 600 goes to (460, 220); one 2000
    // wide would start at -40 and is put at the area's corner instead.
    QRect qr = window->frameGeometry();
    const QRect available = window->screen()->availableGeometry();
    qr.moveCenter(available.center());
    // A window larger than the free area keeps its corner on the same screen.
    if (qr.left() < available.left() || qr.top() < available.top())
        window->move(available.topLeft());
    else
        window->move(qr.topLeft());
}

void AppMenuBar::_add(int event, QObject* owner, const std::string& key, std::function<void()> call)
{
    std::vector<Handler>& handlers = _events[event];
    // The same owner and key register only once, so repeating such a registration does not make
    // the handler run twice. Handlers without a key are always added.
    if (!key.empty()) {
        for (const Handler& handler : handlers) {
            if (handler.owner == owner && handler.key == key)
                return;
        }
    }
    // The second value records whether an owner was given. A null pointer alone could not tell a
    // handler without an owner, which stays valid, from one whose owner has been destroyed.
    handlers.push_back({owner, owner != nullptr, key, std::move(call)});
}

void AppMenuBar::add_event(int event, QObject* context, std::function<void()> func)
{
    // Without a key there is no duplicate check: adding the same function twice calls it twice per
    // event.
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
    // Handlers of destroyed owners are removed here, on the next emission of their event, and not
    // at the moment the owner goes.
    std::erase_if(handlers, gone);
    // A handler may add handlers: call a copy.
    const std::vector<Handler> calls = handlers;
    // Ownership is checked again for each call, since an earlier handler may destroy a later one's
    // owner. A handler added during this loop runs from the next emission on.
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
