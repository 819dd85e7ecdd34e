// The media panel: the empty page with the import box, or the imported files as a list or a
// grid. It is the one receiver of the shell's file commands and passes each to the view of the
// current mode.
#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

#include "avlist/avgrid.h"
#include "avlist/avlist.h"
#include "avlist/drag_drop_mixin.h"

class QStackedWidget;

enum class AVListMode { List, Grid };

class AVListManager : public QWidget
{
    Q_OBJECT

public:
    explicit AVListManager(QWidget* parent = nullptr);

    AVListMode mode = AVListMode::List;
    AVList* avlist = nullptr;
    AVGrid* avgrid = nullptr;
    QStackedWidget* stacked_widget = nullptr;

    AVView* current_mode_widget();

public slots:
    void show_import_dialog();
    void show_import_loading_dialog(const QStringList& files);
    void select_all();
    void remove_files();
    void copy_timecode();
    void select_all_audios();
    void select_all_videos();
    void select_all_audio_tc_files();
    void create_new_sync_group();
    void show_read_audio_tc();
    // Shows the empty page while the bridge holds no file, else the page of the mode; any
    // arguments of the signal that calls it are ignored.
    void auto_switch_stacked_widget();
    void switch_list_mode(AVListMode mode);
    void on_sync_info_reset();
    void on_sync_status_toggle(bool visible);
    void update_timecode();
    // Both views keep the option of the files, whichever view set it.
    void update_offset_option(const QStringList& filepaths, const OffsetOption& offset_option);

signals:
    void dropped(const QStringList& paths);
    // The double-clicked item of the list or grid; its "filepath" property is its source path.
    void itemDoubleClicked(QWidget* item);

protected:
    VELMORA_DRAG_DROP_HANDLERS

private:
    void setup();
    QWidget* import_widget();
    std::array<AVView*, 2> views() const;
};
