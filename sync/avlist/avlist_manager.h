// The media panel: the imported files as a list or a grid, their import and their commands.
// So far an empty drop target; the views and the commands come with the panel itself.
#pragma once

#include <QWidget>

class AVListManager : public QWidget
{
    Q_OBJECT

public:
    explicit AVListManager(QWidget* parent = nullptr);

public slots:
    void show_import_dialog();
    void select_all();
    void remove_files();
    void copy_timecode();
    void select_all_audios();
    void select_all_videos();
    void select_all_audio_tc_files();
    void create_new_sync_group();
    void show_read_audio_tc();

signals:
    // The double-clicked item of the list or grid; its "filepath" property is its source path.
    void itemDoubleClicked(QWidget* item);
};
