// The file context menu of the media views and the commands behind its rows.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

#include <functional>
#include <memory>
#include <utility>

#include "avlist/av_item_mixin.h"
#include "avlist/menu_mixin.h"
#include "avlist/offset.h"
#include "common/group_manager.h"
#include "common/i18n_extensions.h"
#include "common/sync_sdk_wrapper.h"
#include "utils.h"
#include "avlist/info_dialog.h"
#include "avlist/menu_rows.h"

// Each menu needs its own call, since a sub-menu is a separate window and does not take these
// window settings from the menu that opens it.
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

// Builds a fresh menu for each opening and blocks in exec() until it closes. A row chosen
// meanwhile only stores its command in _chosen; the command runs at the end, once all three menus
// are destroyed, so a dialog it opens never sits on top of a live menu.
void MenuMixin::show_context_menu(const QPoint& position, bool from_keyboard)
{
    // Used for the count in the title only; the commands ask for the selection again when they
    // run.
    const QList<AVItemMixin*> items = menu_selected_items();
    QWidget* host = menu_host();
    auto menu = std::make_unique<QMenu>();
    QObject::connect(menu.get(), &QMenu::hovered, host, [this](QAction* action) { on_menu_hovered(action); });
    setup_menu_style(menu.get());

    // Widget rows carry their text too: a menu's accessible items are its actions, named by it.
    auto* title_row = new QWidgetAction(menu.get());
    const QString title_text =
        QStringLiteral("%1 %2").arg(items.size()).arg(I18nMixin::translate("sync_rac_titel_selected"));
    auto* title = new QLabel(title_text);
    title->setObjectName(QStringLiteral("title"));
    title_row->setDefaultWidget(title);
    title_row->setText(title_text);
    // A disabled row cannot be chosen, and the keyboard start below passes over it.
    title_row->setEnabled(false);
    menu->addAction(title_row);
    menu->addSeparator();

    add_command(menu->addAction(I18nMixin::translate("files_edit_import")), [this] { show_import_dialog(); });
    // This row's widget shows its own hover look, which on_menu_hovered() switches by way of
    // remove_action.
    auto* remove_row = new QWidgetAction(menu.get());
    const QString remove_text = I18nMixin::translate("files_edit_remove");
    remove_row->setDefaultWidget(new RemoveActionWidget(remove_text));
    remove_row->setText(remove_text);
    remove_action = remove_row;
    menu->addAction(remove_row);
    add_command(remove_row, [this] { remove_files(); });
    menu->addSeparator();

    QMenu* groups = sync_group_menu();
    // addMenu() does not take ownership, which is why the group menu is deleted by hand below and
    // the source menu is held by a unique_ptr.
    menu->addMenu(groups);

    auto sources = std::make_unique<QMenu>(I18nMixin::translate("files_edit_sync_source"));
    setup_menu_style(sources.get());
    add_command(sources->addAction(QStringLiteral("File Timecode")), [this] { prefer_file_tc(); });
    add_command(sources->addAction(QStringLiteral("Audio Timecode")), [this] { prefer_audio_tc(); });
    menu->addMenu(sources.get());

    add_command(menu->addAction(I18nMixin::translate("files_edit_set_offset")), [this] { show_offset_dialog(); });
    menu->addSeparator();
    add_command(menu->addAction(I18nMixin::translate("files_edit_show_info")), [this] { show_info(); });
    add_command(menu->addAction(I18nMixin::translate("files_edit_read_timecode")), [this] { show_read_audio_tc(); });

    if (from_keyboard) {
        // Once the menu is up its first row that can be chosen becomes current, as in menus opened
        // from the keyboard elsewhere: the arrow keys start there and a screen reader says it.
        QMetaObject::invokeMethod(
            menu.get(),
            [shown = menu.get()] {
                // The title is disabled and a separator follows it, so the import row is the one
                // that becomes current. The call is queued because exec() blocks: its event loop
                // delivers it.
                for (QAction* row : shown->actions())
                    if (row->isEnabled() && !row->isSeparator()) {
                        shown->setActiveAction(row);
                        break;
                    }
            },
            Qt::QueuedConnection);
    }

    // The main menu stands first, so that close_menus(), which goes backwards, hides the sub-menus
    // before it.
    _open_menus = {menu.get(), groups, sources.get()};
    _chosen = nullptr;
    // While this is set, add_command() stores commands instead of running them.
    _menu_running = true;
    menu->exec(host->mapToGlobal(position));
    _menu_running = false;
    // Emptied before the menus are destroyed, so the list never refers to a deleted one.
    _open_menus.clear();
    // Nothing of this opening is used again: the group menu (a child of the view) goes with it.
    delete groups;
    sources.reset();
    menu.reset();
    // exchange() clears _chosen before the command runs, so a command that opens this menu again
    // starts with nothing pending. A menu closed without a choice leaves it null and nothing
    // happens.
    if (const std::function<void()> command = std::exchange(_chosen, nullptr))
        command();
}

// Ties a row to its command. During exec() the trigger is recorded and the menus are closed, which
// lets show_context_menu() go on and run it; outside exec() the command runs at once. The host is
// the context object, so the connection ends with it.
void MenuMixin::add_command(QAction* row, std::function<void()> command)
{
    QObject::connect(row, &QAction::triggered, menu_host(), [this, command = std::move(command)] {
        if (!_menu_running) {
            command();
            return;
        }
        _chosen = command;
        close_menus();
    });
}

void MenuMixin::close_menus()
{
    // A row chosen with the mouse or the keyboard has closed them already.
    for (auto at = _open_menus.crbegin(); at != _open_menus.crend(); ++at)
        if (*at && (*at)->isVisible())
            (*at)->hide();
}

// Lists the groups as the manager holds them at this opening. The menu is a child of the host, but
// the caller deletes it after use; otherwise one would pile up on the host per opening.
QMenu* MenuMixin::sync_group_menu()
{
    QWidget* host = menu_host();
    auto* menu = new QMenu(I18nMixin::translate("files_edit_sync_group"), host);
    setup_menu_style(menu);
    add_command(menu->addAction(QStringLiteral("Create new Sync Group")), [this] { create_new_sync_group(); });
    menu->addSeparator();
    add_command(menu->addAction(QStringLiteral("Off")), [this] { group_off(); });
    // Drops the rows of the previous opening, so hovering deals only with those added below.
    _group_actions.clear();
    for (const common::GroupModelPtr& group : GroupManager::instance().groups()) {
        auto* row = new QWidgetAction(menu);
        _group_actions.append(row);
        row->setDefaultWidget(new GroupActionWidget(group->id(), group->color()));
        row->setText(GroupActionWidget::title(group->id()));
        // The command captures the plain number, so it does not depend on the group object when it
        // runs later.
        const int id = group->id();
        add_command(row, [this, id] { set_group_id(id); });
        menu->addAction(row);
    }
    return menu;
}

// Highlights the row under the pointer and clears all the others. The single connection on the
// main menu is enough for the group rows, because Qt passes a sub-menu's hovered signal up to the
// menus that opened it. The casts rely on the widget types set when the rows were built.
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
    // With nothing selected the bridge is not called; set_group_id() keeps the same rule.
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

// The two preferences are one flag: false stands for the file timecode, true for the audio
// timecode.
void MenuMixin::prefer_file_tc() { sdk()->set_prefer_audio_tcs(selected_paths(), false); }

void MenuMixin::prefer_audio_tc() { sdk()->set_prefer_audio_tcs(selected_paths(), true); }

void MenuMixin::show_info()
{
    const QList<AVItemMixin*> items = menu_selected_items();
    // Shows one file even when several are selected: the first item, and only if it has a media
    // record.
    if (!items.isEmpty() && items.first()->media_info)
        InfoDialog::show_dialog(*items.first()->media_info, menu_host()->window());
}

void MenuMixin::show_offset_dialog(bool)
{
    const QList<AVItemMixin*> items = menu_selected_items();
    if (items.isEmpty())
        return;
    auto* dialog = new OffsetDialog(items, menu_host()->window());
    // Connected before exec(), which blocks until the dialog closes, so changes made while it is
    // open are passed on.
    QObject::connect(dialog, &OffsetDialog::offset_changed, menu_host(),
                     [this](const QStringList& paths, const OffsetOption& option) { emit_offset_changed(paths, option); });
    dialog->exec();
}
