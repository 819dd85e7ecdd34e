/*
 * Runs the track panel: it builds the controls, asks the sync engine wrapper for syncs and shows
 * what comes back. A button or checkbox click ends in syncer->sync, and a result arrives through
 * sync_succeed in synced, which hands the tracks to tracks_frame. The handlers for import,
 * removal, reset and sync all finish in _state_changed, which reads the wrapper's current state
 * and enables or disables the controls to match. Playhead moves pass both ways between
 * tracks_frame and this panel's signals and setters.
 */
#include "track/track_container.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "common/widget_extension.h"
#include "components/button.h"
#include "components/label.h"
#include "components/line.h"
#include "components/slider.h"
#include "track/tracks_composition.h"

namespace {

const char* state_name(common::SyncState state)
{
    switch (state) {
    case common::SyncState::Default: return "SyncState.Default";
    case common::SyncState::Imported: return "SyncState.Imported";
    case common::SyncState::Synced: return "SyncState.Synced";
    }
    // Reached only by a value outside the enumerators, which is then logged as the default state.
    return "SyncState.Default";
}

const char* flag(bool value)
{
    return value ? "True" : "False";
}

// Halves go to the even neighbour: a leftover of 5 gives 2, one of 7 gives 4.
int half_to_even(int leftover)
{
    // nearbyint follows the current floating-point rounding mode, and the default one sends halves
    // to the even neighbour.
    return static_cast<int>(std::nearbyint(leftover / 2.0));
}

}  // namespace

TrackContainer::TrackContainer(QWidget* parent) : I18nWidget<GroupFrame>(parent)
{
    _set_style_sheet();
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 12, 20, 12);
    header->setAlignment(Qt::AlignVCenter);
    keep_camera_audio_checkbox = new QCheckBox(QStringLiteral("Keep Camera Audio"));
    keep_camera_audio_checkbox->setObjectName(QStringLiteral("keep"));
    // Uses clicked, which only a user's action emits. The setChecked call that undoes a refused
    // switch therefore does not run the handler a second time.
    connect(keep_camera_audio_checkbox, &QCheckBox::clicked, this, &TrackContainer::keep_camera_audio_state_changed);
    header->addWidget(keep_camera_audio_checkbox);

    auto* zoom = new QHBoxLayout;
    zoom->setAlignment(Qt::AlignRight);
    zoom_label = new Label(QStringLiteral("Zoom"), QStringLiteral("zoom"));
    zoom_label->setAlignment(Qt::AlignCenter);
    zoom->addWidget(zoom_label, 0, Qt::AlignCenter);
    zoom->addSpacing(11);
    zoom_slider = new Slider(0);
    zoom_slider->setMinimum(0);
    zoom_slider->setMaximum(100);
    zoom_slider->setOrientation(Qt::Horizontal);
    // The slot uses slider_value_label and tracks_frame, which are created further down, so the
    // slider's value must not change before both exist.
    connect(zoom_slider, &QSlider::valueChanged, this, &TrackContainer::slider_value_changed);
    zoom->addWidget(zoom_slider, 0, Qt::AlignRight);
    slider_value_label = new Label(QStringLiteral("0%"), QStringLiteral("zoomValue"));
    slider_value_label->setAlignment(Qt::AlignCenter);
    zoom->addSpacing(10);
    zoom->addWidget(slider_value_label, 0, Qt::AlignRight);
    header->addLayout(zoom);
    layout->addLayout(header);
    layout->addWidget(new HorizontalLine);

    tracks_frame =
        new TracksComposition(ConfigurationManager::instance().sync_settings.linear_timeline_mode_enabled());
    connect(tracks_frame, &TracksComposition::progress_changed, this, &TrackContainer::on_progress_changed);
    connect(tracks_frame, &TracksComposition::overall_progress_changed, this,
            &TrackContainer::on_overall_progress_changed);
    layout->addSpacing(0);
    layout->addWidget(tracks_frame, 1);

    // Kept out of the layout so that it can float. Being created after tracks_frame was added, it
    // is stacked above it, and resizeEvent gives it its position.
    smart_sync_button = new Button(QStringLiteral("Smart sync"), QStringLiteral("smartSync"), this);
    connect(smart_sync_button, &QPushButton::clicked, this, &TrackContainer::smart_sync);
    smart_sync_button->hide();

    syncer = SyncSdkWrapper::instance();
    connect(syncer, &SyncSdkWrapper::sync_succeed, this, &TrackContainer::synced);
    connect(syncer, &SyncSdkWrapper::import_finished, this, &TrackContainer::_on_import_finished);
    connect(syncer, &SyncSdkWrapper::file_removed, this, &TrackContainer::_on_file_removed);
    connect(syncer, &SyncSdkWrapper::sync_info_reseted, this, &TrackContainer::_reset);

    _retranslate_ui();
    // Comes last because it touches nearly every widget made above. It also brings the panel in
    // line with a wrapper that may already hold files or a result.
    _state_changed();
}

void TrackContainer::_set_style_sheet()
{
    // The selector matches the object name given to the checkbox in the constructor, so the two
    // must change together.
    setStyleSheet(QStringLiteral(
        "#keep { font-size: 10px; font-weight: 900; color: rgba(140, 140, 140, 1); line-height: 16px; }"));
}

void TrackContainer::_retranslate_ui()
{
    smart_sync_button->setText(translate("home_smart_sync"));
    keep_camera_audio_checkbox->setText(translate("home_track_keep_audio_tips"));
    zoom_label->setText(translate("home_track_zoom"));
    // Copied from the label after its translation, so the slider's accessible name follows the
    // language too.
    zoom_slider->setAccessibleName(zoom_label->text());
}

void TrackContainer::slider_value_changed()
{
    const int value = zoom_slider->value();
    slider_value_label->setText(QStringLiteral("%1%").arg(value));
    // The cube makes zoom steps grow along the slider: 0 gives 1, 50 gives 1.5 cubed = 3.375 and
    // 100 gives 8. The label shows the slider's position, not this factor.
    tracks_frame->scale_view(std::pow((value + 100) / 100.0, 3));
}

void TrackContainer::keep_camera_audio_state_changed()
{
    // The checkbox has already flipped when clicked arrives, so this is the wanted state, and a
    // refusal has to set the opposite one.
    const bool keep = keep_camera_audio_checkbox->checkState() == Qt::Checked;
    // While an export writes, the switch goes back: the result shown keeps its camera audio state.
    if (syncer->refuse_while_exporting()) {
        keep_camera_audio_checkbox->setChecked(!keep);
        return;
    }
    syncer->set_is_keep_camera_audio(keep);
    // Repeats the sync with the wrapper's own current type, rate, grouping and time mode. Only the
    // camera audio choice differs, so settings edited since then do not slip in with this switch.
    syncer->sync(syncer->sync_type(), syncer->fps(), syncer->is_auto_set_group(), syncer->is_linear_time_mode(), keep);
    syncer->raise_track_options_changed();
}

void TrackContainer::smart_sync()
{
    // While an export writes, the sync is refused before it starts: no start is logged for it.
    if (syncer->refuse_while_exporting()) {
        app_log::info("track smart sync refused, engine busy with an export");
        return;
    }
    const auto& settings = ConfigurationManager::instance().sync_settings;
    app_log::info("track smart sync start, auto_set_groups {} linear_mode {}", flag(settings.auto_set_groups_enabled()),
                  flag(settings.linear_timeline_mode_enabled()));
    // Grouping and linear mode come from the saved settings here, unlike in the camera audio
    // switch, so this is where changed settings take effect.
    syncer->sync(syncer->sync_type(), syncer->fps(), settings.auto_set_groups_enabled(),
                 settings.linear_timeline_mode_enabled(), keep_camera_audio_checkbox->isChecked());
}

// The linear mode is set before the tracks are handed over, so tracks_frame already has the right
// mode when it receives them. A null result leaves the lines as they were, but the controls are
// still brought up to date.
void TrackContainer::synced(const SyncInfoPtr& sync_info)
{
    tracks_frame->set_is_linear_mode(ConfigurationManager::instance().sync_settings.linear_timeline_mode_enabled());
    if (sync_info)
        tracks_frame->set_tracks(*sync_info);
    _state_changed();
}

void TrackContainer::_on_import_finished(const QStringList&)
{
    _state_changed();
}

void TrackContainer::_on_file_removed(const QStringList&)
{
    _state_changed();
}

void TrackContainer::_reset()
{
    // Cleared here explicitly, because _state_changed empties the view only in the Default state
    // and a reset may leave the wrapper in another one.
    tracks_frame->clear();
    _state_changed();
}

// Each case sets every control anew, so the outcome does not depend on the state before. A control
// added to one case needs an entry in the others, or it keeps whatever the last state gave it.
void TrackContainer::_state_changed()
{
    app_log::info("sync state changed {}", state_name(syncer->state()));
    switch (syncer->state()) {
    case common::SyncState::Default:
        tracks_frame->clear();
        tracks_frame->setEnabled(false);
        smart_sync_button->setVisible(false);
        WidgetExtension::set_enable(keep_camera_audio_checkbox, false);
        WidgetExtension::set_enable(slider_value_label, false);
        zoom_slider->setEnabled(false);
        zoom_label->setEnabled(false);
        break;
    // Unlike Default, this does not clear the view: lines from an earlier sync stay visible but
    // disabled beneath the sync button.
    case common::SyncState::Imported:
        tracks_frame->setEnabled(false);
        smart_sync_button->setVisible(true);
        WidgetExtension::set_enable(keep_camera_audio_checkbox, false);
        WidgetExtension::set_enable(slider_value_label, false);
        zoom_slider->setEnabled(false);
        zoom_label->setEnabled(false);
        break;
    case common::SyncState::Synced:
        tracks_frame->setEnabled(true);
        smart_sync_button->setVisible(false);
        WidgetExtension::set_enable(keep_camera_audio_checkbox, true);
        WidgetExtension::set_enable(zoom_slider, true);
        WidgetExtension::set_enable(slider_value_label, true);
        zoom_label->setEnabled(true);
        break;
    }
}

void TrackContainer::resizeEvent(QResizeEvent* event)
{
    GroupFrame::resizeEvent(event);
    // Centres the floating button. A panel 805 px wide with a 200 px button leaves 605, and half
    // of that, 302.5, becomes 302.
    smart_sync_button->move(half_to_even(width() - smart_sync_button->width()),
                            half_to_even(height() - smart_sync_button->height()));
}

void TrackContainer::on_progress_changed(const FilesProgress& files_progress)
{
    emit progress_changed(files_progress);
}

// Passes on a move made in the track view without storing it, so overall_progress() is unaffected
// until set_overall_progress is called.
void TrackContainer::on_overall_progress_changed(double overall_progress)
{
    emit overall_progress_changed(overall_progress);
}

void TrackContainer::set_overall_progress(double progress)
{
    _overall_progress = progress;
    tracks_frame->set_overall_progress(progress);
}

void TrackContainer::set_progress(const QString& file_path, double progress)
{
    tracks_frame->set_progress(file_path, progress);
}

// Say the lines are [a, b], [b], [c], the group holds a and c, and b is selected. The kept lines
// are [a] and [c], and the selection is b's segment on the second line, although that line was
// dropped.
std::pair<VectorSyncFileInfos, std::optional<SyncFileInfo>> TrackContainer::filter_track(
    const SyncGroup& sync_group, const VectorSyncFileInfos& tracks,
    const std::shared_ptr<const MediaFileInfo>& selected_file_info, const std::optional<SyncFileInfo>& selected_sync_file)
{
    VectorSyncFileInfos kept;
    std::optional<SyncFileInfo> selected = selected_sync_file;
    for (const VectorSyncFileInfo& line : tracks) {
        VectorSyncFileInfo in_group;
        for (const SyncFileInfo& segment : line) {
            for (const auto& member : sync_group.group) {
                if (member == segment.fileInfo) {
                    in_group.push_back(segment);
                    // Stops at the first match, so a file listed twice in the group does not add
                    // its segment twice.
                    break;
                }
            }
            // Tested for every segment, in the group or not, and without stopping, so a later
            // match replaces an earlier one. The comparison is by pointer: a separate info object
            // for the same file does not match.
            if (segment.fileInfo == selected_file_info) {
                selected = segment;
            }
        }
        if (!in_group.empty())
            kept.push_back(std::move(in_group));
    }
    return {std::move(kept), selected};
}
