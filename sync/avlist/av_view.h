// What the media panel's two views share: drops and the import step, the items they add and
// remove themselves from the engine's signals in path order, the select commands and the
// reactions to the engine.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "avlist/av_list_mixin.h"
#include "avlist/drag_drop_mixin.h"
#include "avlist/menu_mixin.h"
#include "avlist/offset_option.h"
#include "common/i18n_extensions.h"
#include "components/frame.h"

class AVView : public I18nWidget<GroupFrame>, public MenuMixin, public AVListMixin
{
    Q_OBJECT

public:
    explicit AVView(QWidget* parent = nullptr);

    static constexpr int PendingInterval = 30;
    // While records keep coming, new items wait until they are at least this share of the
    // shown ones (1/PendingShare).
    static constexpr int PendingShare = 16;
    // The first items are always built, shown or not, so a short list needs no scrolling to
    // be read; further ones only near the viewport.
    static constexpr int EagerItems = 100;
    // Records that stop coming without the batch's end (delivered by hand) count as ended
    // after this long.
    static constexpr int QuietInterval = 200;

    // The items in display order: ascending lower-cased path, equal ones in arrival order.
    QList<AVItemMixin*> items() const override { return _items; }
    bool exists(const QString& filepath) const
    {
        return _by_path.contains(filepath) || _pending_paths.contains(filepath);
    }

    // Every item becomes selected; the filtered commands select exactly the matching items.
    virtual void select_all() = 0;
    void select_all_audios();
    void select_all_videos();
    void select_all_audio_tc_files();

    // The context menu as the keyboard opens it (the Menu key, Shift+F10): at the focused item
    // when it is selected, else at the first selected one in display order, scrolled into view;
    // at the view's top-left without a selection.
    void show_keyboard_context_menu();
    // Where that menu opens, in this view's coordinates; scrolls the item into view.
    QPoint keyboard_menu_position();

    // Removes the selected files; refused while a batch imports, as the engine forbids it.
    void remove_files() override;
    void create_new_sync_group() override;

public slots:
    void show_import_loading_dialog(const QStringList& files) { MenuMixin::show_import_loading_dialog(files); }
    // Adds an item per record whose path has none yet; a file imported again keeps its item,
    // which takes the new record when the bridge sent another one.
    // New items are shown together, PendingInterval ms after the first of them came (while
    // records keep coming, once they are a share of the shown ones too) or at once when the
    // batch's end is reported.
    void import_file_with_media_infos(const MediaInfoList& records);
    void on_file_removed(const QStringList& paths);
    void show_pending_items();
    // The records stopped coming: the waiting ones are shown and the first items built.
    void end_of_records();

signals:
    void dropped(const QStringList& paths);
    // A row or tile double-clicked; its "filepath" property is the file's source path.
    void itemDoubleClicked(QWidget* item);
    // The offset just set on the files from this view's Set Offset dialog.
    void offset_changed(const QStringList& paths, const OffsetOption& offset_option);

protected:
    QWidget* menu_host() override { return this; }
    MediaInfoList selected_media_infos() const override;
    QList<AVItemMixin*> menu_selected_items() const override { return selected_items(); }
    void emit_offset_changed(const QStringList& paths, const OffsetOption& option) override
    {
        emit offset_changed(paths, option);
    }

    // The view's own widget for a new file, not yet shown.
    virtual AVItemMixin* make_item(const QString& path, const MediaInfoPtr& record) = 0;
    // Shows new items at their rows, ascending, which count the items before them in the list.
    virtual void place_items(const QList<int>& rows, const QList<AVItemMixin*>& items) = 0;
    // Takes items out of the display and lets them go; rows are their places before the
    // removal, in descending order.
    virtual void drop_items(const QList<int>& rows, const QList<AVItemMixin*>& items) = 0;
    // Exactly the items that pass become selected.
    virtual void select_where(const std::function<bool(const AVItemMixin&)>& passes) = 0;
    // Builds the hollow items near the viewport and releases the built ones far from it.
    virtual void refresh_near_items() = 0;
    // Runs refresh_near_items() once the layout that is due has placed the items.
    void schedule_near_items() { _near_timer.start(); }
    // The items in [first, last] are built; those outside [keep_first, keep_last] released,
    // except the eager ones, which are built too once the records stop coming. A hidden view
    // passes no range and keeps only the eager ones. Answers the rows built just now.
    QList<int> build_and_release(int first, int last, int keep_first, int keep_last);
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The rectangle, in this view's coordinates, of the item the keyboard's menu opens at,
    // scrolled into view first; an empty one without such an item.
    virtual QRect reveal_keyboard_menu_item() = 0;
    // Runs the context menu at position; the grid first lets its hover card go.
    virtual void open_context_menu(const QPoint& position, bool from_keyboard)
    {
        show_context_menu(position, from_keyboard);
    }

    VELMORA_DRAG_DROP_HANDLERS

    // The row of an item of the view, found by its path's place in the order; -1 for none.
    int row_of(const AVItemMixin* item) const;

private:
    QList<AVItemMixin*> _items;
    QHash<QString, AVItemMixin*> _by_path;
    // Records not shown yet, in arrival order.
    MediaInfoList _pending;
    QSet<QString> _pending_paths;
    QTimer _pending_timer;
    QElapsedTimer _pending_since;
    QTimer _near_timer;
    // While records keep coming, only the items near the viewport are built: an eager one
    // built now would mostly be pushed far down by the next records and let go again.
    bool _records_coming = false;
    QTimer _quiet_timer;
    // A short list is built as it comes.
    bool eager_deferred() const { return _records_coming && _items.size() > EagerItems; }
};
