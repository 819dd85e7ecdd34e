// The track panel on the real bridge: its three looks, the floating smart-sync button, zoom,
// and the camera-audio switch's re-sync.
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>

#include <cmath>
#include <filesystem>

#include "bridgeFixture.h"
#include "common/configuration_manager.h"
#include "components/button.h"
#include "components/label.h"
#include "components/slider.h"
#include "exportWindow.h"
#include "support/grabSupport.h"
#include "track/track_container.h"
#include "track/tracks_composition.h"

namespace bridge_test {
namespace {

namespace fs = std::filesystem;
using export_test::LogCapture;
using export_test::settle;

// Dimmed: disabled and drawn through a 0.3 opacity effect.
bool dimmed(QWidget* widget)
{
    // qobject_cast accepts null, so a widget without an effect gives null here and counts as not
    // dimmed.
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return !widget->isEnabled() && effect && qFuzzyCompare(effect->opacity(), 0.3);
}

// A recorder's BWF whose bext time reference puts it 2 s into the camera's 10:00:00:00 movie.
QString bwf_recording()
{
    // Both statics live until the process ends: the file is made on the first call and reused, and
    // the folder keeps it on disk for later tests.
    static const QString path = [] {
        static keelwork_test::TempDir dir;
        const fs::path file = dir / "S002_bext.wav";
        // The time reference counts samples since midnight: 1728096000 / 48000 = 36002 s, which is
        // 10 h and 2 s.
        EXPECT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=6", "-ac", "2", "-c:a", "pcm_s24le",
                                           "-write_bext", "1", "-metadata", "time_reference=1728096000",
                                           file.string()}));
        return QString::fromStdString(file.string());
    }();
    return path;
}

class TrackPanel : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        QStringList now;
        // The engine is shared by the tests of the process, so media from an earlier test are
        // removed; the panel then starts from the default state.
        for (const auto& entry : sdk()->media_infos())
            now << entry.first;
        if (!now.isEmpty())
            sdk()->remove_files(now);
        sdk()->set_is_keep_camera_audio(false);
        window = export_test::shown_window();
    }
    void TearDown() override
    {
        // The panels are children of the window and listen to the bridge, so they go before the
        // base fixture is torn down.
        window.reset();
        settle();
        BridgeTest::TearDown();
    }
    TrackContainer* panel()
    {
        // The window owns the container. The fixed 1200 by 300 size is what the centring check
        // computes with.
        auto* container = new TrackContainer(window.get());
        container->setGeometry(0, 0, 1200, 300);
        container->show();
        return container;
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(TrackPanel, ThreeLooksFollowTheBridgeAndSmartSyncReachesSynced)
{
    LogCapture log;
    TrackContainer* container = panel();
    EXPECT_EQ(log.matching("[info] sync state changed SyncState.Default").size(), 1);
    EXPECT_FALSE(container->smart_sync_button->isVisible());
    // The checkbox and the percentage are dimmed. The slider and its label are disabled too but
    // carry no opacity effect, so they are checked apart.
    EXPECT_TRUE(dimmed(container->keep_camera_audio_checkbox));
    EXPECT_TRUE(dimmed(container->slider_value_label));
    EXPECT_EQ(container->slider_value_label->text(), "0%");
    EXPECT_FALSE(container->zoom_slider->isEnabled());
    EXPECT_EQ(container->zoom_slider->graphicsEffect(), nullptr);
    EXPECT_FALSE(container->zoom_label->isEnabled());
    EXPECT_EQ(container->zoom_label->graphicsEffect(), nullptr);
    EXPECT_FALSE(container->tracks_frame->isEnabled());
    EXPECT_EQ(container->keep_camera_audio_checkbox->text(), "Enable Camera Audio");
    EXPECT_EQ(container->zoom_label->text(), "Zoom");
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(container, "track_container_default")));

    import_and_wait(*sdk(), {media().mov, bwf_recording()});
    QTRY_VERIFY_WITH_TIMEOUT(container->smart_sync_button->isVisible(), 10000);
    EXPECT_EQ(container->smart_sync_button->text(), "Smart Sync");
    EXPECT_TRUE(dimmed(container->keep_camera_audio_checkbox));
    // Centred, with a half pixel going to the even side: leftovers 5 and 7 give 2 and 4.
    const QSize button = container->smart_sync_button->size();
    // The two leftovers tell the roundings apart: 2.5 and 3.5 give 2 and 4 here, cutting off would
    // give 2 and 3, and rounding halves up 3 and 4.
    container->resize(button.width() + 5, button.height() + 7);
    EXPECT_EQ(container->smart_sync_button->pos(), QPoint(2, 4));
    container->resize(1200, 300);
    EXPECT_EQ(container->smart_sync_button->pos(),
              QPoint(static_cast<int>(std::nearbyint((1200 - button.width()) / 2.0)),
                     static_cast<int>(std::nearbyint((300 - button.height()) / 2.0))));
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(container, "track_container_imported")));

    // The sync runs within the click, so log, state and controls can be checked directly after it.
    QTest::mouseClick(container->smart_sync_button, Qt::LeftButton);
    EXPECT_EQ(log.matching("[info] track smart sync start, auto_set_groups True linear_mode False").size(), 1);
    EXPECT_EQ(sdk()->state(), common::SyncState::Synced);
    EXPECT_FALSE(container->smart_sync_button->isVisible());
    EXPECT_TRUE(container->keep_camera_audio_checkbox->isEnabled());
    EXPECT_EQ(container->keep_camera_audio_checkbox->graphicsEffect(), nullptr);
    EXPECT_TRUE(container->zoom_slider->isEnabled());
    EXPECT_TRUE(container->tracks_frame->isEnabled());
    EXPECT_EQ(log.lines().last(), "[info] sync state changed SyncState.Synced");
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(container, "track_container_synced")));

    // The result dropped with files left: emptied view, the button floats again.
    sdk()->reset_sync_info();
    EXPECT_TRUE(container->smart_sync_button->isVisible());
    EXPECT_EQ(log.lines().last(), "[info] sync state changed SyncState.Imported");
}

TEST_F(TrackPanel, ZoomWidensTheTrackArea)
{
    import_and_wait(*sdk(), {media().mov, bwf_recording()});
    sdk()->sync(common::SyncType::TimeCode);
    TrackContainer* container = panel();
    // Gives the layout time to set the scroll area's width, which the expected widths are computed
    // from.
    QTest::qWait(100);
    // The factor is the cube of 1 + value / 100: 1.1 cubed is 1.331 for 10, 1.5 cubed is 3.375 for
    // 50 and 2 cubed is 8 for 100. Going back to 0 last must give 1 again, so zoom steps may not
    // build on each other.
    const struct {
        int value;
        double factor;
    } cases[] = {{10, 1.331}, {50, 3.375}, {100, 8.0}, {0, 1.0}};
    for (const auto& c : cases) {
        container->zoom_slider->setValue(c.value);
        EXPECT_EQ(container->slider_value_label->text(), QString::number(c.value) + "%");
        const int scroll_width = container->tracks_frame->scroll->width();
        EXPECT_EQ(container->tracks_frame->track_frame->width(),
                  static_cast<int>(std::nearbyint(c.factor * scroll_width)))
            << c.value;
    }
}

TEST_F(TrackPanel, CameraAudioSwitchResyncsRedrawsThenAnnouncesTheOptions)
{
    import_and_wait(*sdk(), {media().mov, bwf_recording()});
    // The sync is given its options explicitly; the checks at the end ask for the same rate,
    // grouping and mode, since the switch may change the camera audio and nothing else.
    sdk()->sync(common::SyncType::TimeCode, 25, true, false, false);
    TrackContainer* container = panel();
    QStringList order;
    // The panel is the context: the receivers go with it, before the test's locals do.
    QObject::connect(sdk(), &SyncSdkWrapper::sync_succeed, container, [&](const SyncInfoPtr&) {
        // Notes whether the track frame holds lines when the signal arrives, so "sync drawn" means
        // that the tracks were there before this receiver ran.
        order << QStringLiteral("sync") + (container->tracks_frame->track_frame->lines.isEmpty() ? "" : " drawn");
    });
    QObject::connect(sdk(), &SyncSdkWrapper::track_options_changed, container,
                     [&](const TrackOptionsPtr&) { order << QStringLiteral("options"); });
    auto* box = container->keep_camera_audio_checkbox;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));  // on the indicator
    EXPECT_EQ(order, QStringList({"sync drawn", "options"}));
    EXPECT_TRUE(sdk()->is_keep_camera_audio());
    EXPECT_EQ(sdk()->sync_type(), common::SyncType::TimeCode);
    EXPECT_EQ(sdk()->fps(), 25);
    EXPECT_TRUE(sdk()->is_auto_set_group());
    EXPECT_FALSE(sdk()->is_linear_time_mode());
    sdk()->set_is_keep_camera_audio(false);
}

TEST_F(TrackPanel, WhileAnExportWritesTheCameraAudioSwitchAndSmartSyncAreRefused)
{
    import_and_wait(*sdk(), {media().mov, bwf_recording()});
    sdk()->sync(common::SyncType::TimeCode, 25, true, false, false);
    TrackContainer* container = panel();
    // Kept to compare pointers later: a refused sync must leave the very same result object in
    // place.
    const SyncInfoPtr before = sdk()->sync_info();
    QSignalSpy synced(sdk(), &SyncSdkWrapper::sync_succeed);
    QSignalSpy busy(sdk(), &SyncSdkWrapper::engine_busy);
    // The engine counts as busy for as long as this object is held; reset() below ends that.
    auto export_running = sdk()->hold_for_export();

    auto* box = container->keep_camera_audio_checkbox;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    // the switch goes back: the timeline on screen still has no camera audio
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(sdk()->is_keep_camera_audio());
    LogCapture log;
    // Called directly because the button is hidden once the media are synced.
    container->smart_sync();
    // Refused before it started: the refusal is logged, no start.
    EXPECT_EQ(log.matching("[info] track smart sync refused, engine busy with an export").size(), 1);
    EXPECT_TRUE(log.matching("track smart sync start").isEmpty()) << log.lines().join('\n').toStdString();
    // One refusal comes from the switch and one from smart_sync().
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(synced.count(), 0);
    EXPECT_EQ(sdk()->sync_info(), before);

    export_running.reset();
    // The same click as before now goes through, so the refusal depended on the held engine and
    // left the switch usable.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(synced.count(), 1);
    sdk()->set_is_keep_camera_audio(false);
}

TEST(TrackFilter, KeepsTheGroupsSegmentsAndFindsTheLastSelectedOne)
{
    // The two infos have equal contents and differ by address, so the filter has to compare the
    // pointers.
    const auto a = std::make_shared<MediaFileInfo>();
    const auto b = std::make_shared<MediaFileInfo>();
    const auto segment = [](const std::shared_ptr<MediaFileInfo>& file, const char* id) {
        SyncFileInfo info;
        info.fileInfo = file;
        info.segmentId = id;
        return info;
    };
    SyncGroup group;
    group.group = {a};
    const VectorSyncFileInfos lines = {{segment(a, "a1"), segment(b, "b1")}, {segment(b, "b2")}, {segment(a, "a2")}};
    // Reduces the lines to segment ids but keeps their nesting, so the check also sees which line
    // a segment is on.
    const auto ids = [](const VectorSyncFileInfos& kept) {
        std::vector<std::vector<std::string>> out;
        for (const auto& line : kept) {
            out.emplace_back();
            for (const auto& s : line)
                out.back().push_back(s.segmentId);
        }
        return out;
    };
    // The group holds a, so b1 leaves the first line and the second line, left empty, is dropped.
    // The selected file b is outside the group, yet its last segment b2 is found, so the search
    // covers the unfiltered lines.
    auto [kept, selected] = TrackContainer::filter_track(group, lines, b, std::nullopt);
    EXPECT_EQ(ids(kept), (std::vector<std::vector<std::string>>{{"a1"}, {"a2"}}));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->segmentId, "b2");
    // No segment of the selected file: the given one comes back.
    const auto none = TrackContainer::filter_track(group, lines, std::make_shared<MediaFileInfo>(), segment(a, "given"));
    EXPECT_EQ(none.second->segmentId, "given");
}

}  // namespace
}  // namespace bridge_test
