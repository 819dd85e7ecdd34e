// The file context menu of the media views and the commands behind its rows.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

#include <memory>

#include "avlist/av_item_mixin.h"
#include "avlist/menu_mixin.h"
#include "avlist/offset.h"
#include "common/group_manager.h"
#include "common/i18n_extensions.h"
#include "common/sync_sdk_wrapper.h"
#include "utils.h"
#include "avlist/info_dialog.h"
#include "avlist/menu_rows.h"

void MenuMixin::setup_menu_style(QMenu* menu)
{
    menu->setWindowFlag(Qt::FramelessWindowHint, true);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    auto* effect = new QGraphicsOpacityEffect(menu);
    effect->setOpacity(0.98);
    menu->setGraphicsEffect(effect);
    menu->setStyleSheet(utils::read_style_sheet(QStringLiteral("menu.qss")));
}

QStringList MenuMixin::selected_paths() const
{
    QStringList paths;
    for (const AVItemMixin* item : menu_selected_items())
        paths.append(item->filepath);
    return paths;
}

void MenuMixin::show_context_menu(const QPoint& position)
{
    const QList<AVItemMixin*> items = menu_selected_items();
    QWidget* host = menu_host();
    auto menu = std::make_unique<QMenu>();
    QObject::connect(menu.get(), &QMenu::hovered, host, [this](QAction* action) { on_menu_hovered(action); });
    setup_menu_style(menu.get());

    auto* title_row = new QWidgetAction(menu.get());
    auto* title = new QLabel(QStringLiteral("%1 %2").arg(items.size()).arg(I18nMixin::translate("sync_rac_titel_selected")));
    title->setObjectName(QStringLiteral("title"));
    title_row->setDefaultWidget(title);
    title_row->setEnabled(false);
    menu->addAction(title_row);
    menu->addSeparator();

    QObject::connect(menu->addAction(I18nMixin::translate("files_edit_import")), &QAction::triggered, host,
                     [this] { show_import_dialog(); });
    auto* remove_row = new QWidgetAction(menu.get());
    remove_row->setDefaultWidget(new RemoveActionWidget(I18nMixin::translate("files_edit_remove")));
    remove_action = remove_row;
    menu->addAction(remove_row);
    QObject::connect(remove_row, &QAction::triggered, host, [this] { remove_files(); });
    menu->addSeparator();

    QMenu* groups = sync_group_menu();
    menu->addMenu(groups);

    auto sources = std::make_unique<QMenu>(I18nMixin::translate("files_edit_sync_source"));
    setup_menu_style(sources.get());
    QObject::connect(sources->addAction(QStringLiteral("File Timecode")), &QAction::triggered, host,
                     [this] { prefer_file_tc(); });
    QObject::connect(sources->addAction(QStringLiteral("Audio Timecode")), &QAction::triggered, host,
                     [this] { prefer_audio_tc(); });
    menu->addMenu(sources.get());

    QObject::connect(menu->addAction(I18nMixin::translate("files_edit_set_offset")), &QAction::triggered, host,
                     [this](bool checked) { show_offset_dialog(checked); });
    menu->addSeparator();
    QObject::connect(menu->addAction(I18nMixin::translate("files_edit_show_info")), &QAction::triggered, host,
                     [this] { show_info(); });
    QObject::connect(menu->addAction(I18nMixin::translate("files_edit_read_timecode")), &QAction::triggered, host,
                     [this] { show_read_audio_tc(); });

    menu->exec(host->mapToGlobal(position));
    // Nothing of this opening is used again: the group menu (a child of the view) goes with it.
    delete groups;
}

QMenu* MenuMixin::sync_group_menu()
{
    QWidget* host = menu_host();
    auto* menu = new QMenu(I18nMixin::translate("files_edit_sync_group"), host);
    setup_menu_style(menu);
    QObject::connect(menu->addAction(QStringLiteral("Create new Sync Group")), &QAction::triggered, host,
                     [this] { create_new_sync_group(); });
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Off")), &QAction::triggered, host, [this] { group_off(); });
    _group_actions.clear();
    for (const common::GroupModelPtr& group : GroupManager::instance().groups()) {
        auto* row = new QWidgetAction(menu);
        _group_actions.append(row);
        row->setDefaultWidget(new GroupActionWidget(group->id(), group->color()));
        const int id = group->id();
        QObject::connect(row, &QAction::triggered, host, [this, id] { set_group_id(id); });
        menu->addAction(row);
    }
    return menu;
}

void MenuMixin::on_menu_hovered(QAction* action)
{
    if (remove_action) {
        auto* widget = static_cast<RemoveActionWidget*>(remove_action->defaultWidget());
        if (action == remove_action)
            widget->hover();
        else
            widget->unhover();
    }
    for (const QPointer<QWidgetAction>& row : _group_actions) {
        if (!row)
            continue;
        auto* widget = static_cast<GroupActionWidget*>(row->defaultWidget());
        if (row == action)
            widget->hover();
        else
            widget->unhover();
    }
}

void MenuMixin::group_off()
{
    const QStringList paths = selected_paths();
    if (!paths.isEmpty())
        sdk()->off_group_ids(paths);
}

void MenuMixin::set_group_id(int group_id)
{
    const QStringList paths = selected_paths();
    if (!paths.isEmpty())
        sdk()->set_group_ids(paths, group_id);
}

void MenuMixin::prefer_file_tc() { sdk()->set_prefer_audio_tcs(selected_paths(), false); }

void MenuMixin::prefer_audio_tc() { sdk()->set_prefer_audio_tcs(selected_paths(), true); }

void MenuMixin::show_info()
{
    const QList<AVItemMixin*> items = menu_selected_items();
    if (!items.isEmpty() && items.first()->media_info)
        InfoDialog::show_dialog(*items.first()->media_info, menu_host()->window());
}

void MenuMixin::show_offset_dialog(bool)
{
    const QList<AVItemMixin*> items = menu_selected_items();
    if (items.isEmpty())
        return;
    auto* dialog = new OffsetDialog(items, menu_host()->window());
    QObject::connect(dialog, &OffsetDialog::offset_changed, menu_host(),
                     [this](const QStringList& paths, const OffsetOption& option) { emit_offset_changed(paths, option); });
    dialog->exec();
}
