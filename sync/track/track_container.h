// The track panel below the player: the multi-track view framed by the camera-audio switch and
// the zoom control, and a "Smart Sync" button floating over the panel while files are imported
// but not synced. It follows the bridge's import and sync state and relays playhead moves.
#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

#include "common/i18n_extensions.h"
#include "common/sync_sdk_wrapper.h"
#include "components/frame.h"
#include "track/tracks_list_widget.h"

class Button;
class Label;
class QCheckBox;
class Slider;
class TracksComposition;

class TrackContainer : public I18nWidget<GroupFrame>
{
    Q_OBJECT

public:
    explicit TrackContainer(QWidget* parent = nullptr);

    // The lines reduced to the segments whose file is in the group (lines left empty are dropped,
    // the order kept), and the last segment of all the lines whose file is selected_file_info,
    // or selected_sync_file when there is none.
    static std::pair<VectorSyncFileInfos, std::optional<SyncFileInfo>> filter_track(
        const SyncGroup& sync_group, const VectorSyncFileInfos& tracks,
        const std::shared_ptr<const MediaFileInfo>& selected_file_info,
        const std::optional<SyncFileInfo>& selected_sync_file);

    // The last fraction handed to set_overall_progress.
    double overall_progress() const { return _overall_progress; }

    QCheckBox* keep_camera_audio_checkbox;
    Label* zoom_label;
    Slider* zoom_slider;
    Label* slider_value_label;
    TracksComposition* tracks_frame;
    Button* smart_sync_button;
    SyncSdkWrapper* syncer;

signals:
    void progress_changed(const FilesProgress& files_progress);
    void overall_progress_changed(double progress);

public slots:
    // progress: a fraction 0..1 of the timeline; moves the playhead, emits nothing.
    void set_overall_progress(double progress);
    void set_progress(const QString& file_path, double progress);
    void slider_value_changed();
    void keep_camera_audio_state_changed();
    void smart_sync();
    void synced(const SyncInfoPtr& sync_info);
    void on_progress_changed(const FilesProgress& files_progress);
    void on_overall_progress_changed(double overall_progress);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void _retranslate_ui() override;

private slots:
    void _on_import_finished(const QStringList& paths);
    void _on_file_removed(const QStringList& files);
    void _reset();

private:
    void _state_changed();
    void _set_style_sheet();

    double _overall_progress = 0;
};
