// The file commands shared by the media panel's views, beginning with the import step: the one
// road by which chosen or dropped files reach the engine, with its progress overlay.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>

#include "avlist/offset_option.h"
#include "common/sync_sdk_wrapper.h"

class AVItemMixin;
class QAction;
class QMenu;
class QWidget;
class QWidgetAction;

class MenuMixin
{
public:
    virtual ~MenuMixin() = default;

    // Lets the user choose files in the Downloads folder and imports the chosen ones.
    void show_import_dialog();
    // Imports the media files among files (in their order) behind the progress overlay and
    // returns when the import has ended. Nothing happens for a list without media files, or
    // while another batch runs: the engine takes one batch at a time.
    void show_import_loading_dialog(const QStringList& files);

    // Names the files the engine refused: one log line each with its path and reason, one
    // toast with their count over the view's window. Nothing for an empty list.
    void report_refused_files(const QList<std::pair<QString, QString>>& refused);

    // True from the start of a batch until its overlay has closed.
    static bool import_running();

    // Opens the Read A-TC dialog over the view's window for the selected files' records.
    void show_read_audio_tc();
    // What opens that dialog: installed by the dialog's owner; none logs the request.
    using ReadAudioTcOpener = std::function<void(QWidget* window, const MediaInfoList& records)>;
    static void set_read_audio_tc_opener(ReadAudioTcOpener opener);

    // The context menu on the selected files (defined in file_menu.cpp). Every opening builds
    // its menus anew; they are gone once it has closed. Every row is an action named by its
    // text, so assistive software reads and presses it; the chosen row's command runs once the
    // menus have closed. Opened from the keyboard, the first row that can be chosen is current.
    static void setup_menu_style(QMenu* menu);
    void show_context_menu(const QPoint& position, bool from_keyboard = false);
    QMenu* sync_group_menu();
    void on_menu_hovered(QAction* action);

    // The commands, each one bridge call with the selected paths in selection order.
    virtual void create_new_sync_group() = 0;
    virtual void remove_files() = 0;
    void group_off();
    void set_group_id(int group_id);
    void prefer_file_tc();
    void prefer_audio_tc();
    void show_info();
    void show_offset_dialog(bool checked = false);

    // The rows of the menus built last.
    QPointer<QWidgetAction> remove_action;
    QList<QPointer<QWidgetAction>> _group_actions;

protected:
    // The widget this mixin is combined with; its window hosts the dialogs.
    virtual QWidget* menu_host() = 0;
    // The records of the view's selected files, in selection order.
    virtual MediaInfoList selected_media_infos() const = 0;
    // The selected rows or tiles, in selection order.
    virtual QList<AVItemMixin*> menu_selected_items() const = 0;
    // Passes an offset set from the Set Offset dialog on as the view's own signal.
    virtual void emit_offset_changed(const QStringList& paths, const OffsetOption& option) = 0;

private:
    QStringList selected_paths() const;
    // Connects a row to its command. While the context menu runs, the command waits for the
    // menus to close (a row pressed through assistive software leaves them open); else it
    // runs at once.
    void add_command(QAction* row, std::function<void()> command);
    void close_menus();

    bool _menu_running = false;
    std::function<void()> _chosen;
    QList<QPointer<QMenu>> _open_menus;
};
