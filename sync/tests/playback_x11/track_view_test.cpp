// The track view and the playback manager in the main window, on a result the real engine
// synced: a press and drag on the track lines moves playback there and leaves it paused, and
// playing moves the playhead without the track view sending the position back.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>
#include <memory>

#include "app.h"
#include "app_log.h"
#include "main.h"
#include "playbackRig.h"
#include "track/track_container.h"
#include "track/tracks_composition.h"
#include "track/tracks_list_widget.h"

using namespace playback_test;

namespace {

class TrackViewInTheWindow : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        window = std::make_unique<Window>();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        app = qobject_cast<App*>(window->centralWidget());
        ASSERT_NE(app, nullptr);
        mpv_set(app->player, "ao", "null");
        const Media& m = media();
        ASSERT_TRUE(import_and_sync({m.cam, m.rec, m.rec_ltc}));
        for (Player* lane : app->player_manager->audio_players)
            mpv_set(lane, "ao", "null");
    }
    void TearDown() override
    {
        window.reset();
        app_log::shutdown();
        PlaybackTest::TearDown();
    }

    // A left-button press at one x of the track lines, a drag to another, and the release.
    static void press_and_drag(TracksListWidget* lines, int from_x, int to_x)
    {
        const int y = lines->height() / 2;
        auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
            const QPointF at(x, y);
            QMouseEvent event(type, at, lines->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(lines, &event);
        };
        send(QEvent::MouseButtonPress, from_x, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from_x + to_x) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to_x, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to_x, Qt::LeftButton, Qt::NoButton);
    }

    bool all_lanes_paused() const
    {
        for (Player* lane : app->player_manager->players())
            if (!PlayerProbe::paused(*lane))
                return false;
        return true;
    }

    std::unique_ptr<Window> window;
    App* app = nullptr;
};

}  // namespace

TEST_F(TrackViewInTheWindow, ADragPausesPlaybackThereAndPlayingMovesThePlayheadWithoutEcho)
{
    PlayerSyncManager& m = *app->player_manager;
    TrackContainer* tracks = app->track_container;
    TracksListWidget* lines = tracks->tracks_frame->track_frame;
    QSlider* slider = app->player->total_slider();
    ASSERT_TRUE(lines->isEnabled());
    ASSERT_GT(lines->width(), 400);
    ASSERT_EQ(slider->maximum(), 20000);
    const double frame = 1.0 / 25;
    const double duration = m.duration();

    // Playing first, so that the drag has playback to stop.
    QSignalSpy sent(tracks, &TrackContainer::overall_progress_changed);
    QTest::mouseClick(app->player->play_btn(), Qt::LeftButton);
    ASSERT_TRUE(app->player->play_btn()->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks->overall_progress() >= 0.5 / duration; }, 20000))
        << tracks->overall_progress() << " after " << sent.size() << " sent";
    ASSERT_EQ(sent.size(), 0);

    const int quarter_x = static_cast<int>(std::lround(lines->width() * 0.25));
    press_and_drag(lines, lines->width() / 10, quarter_x);
    ASSERT_EQ(sent.size(), 3);  // the press and both moves
    const double quarter = sent.last().at(0).toDouble();
    EXPECT_NEAR(quarter, 0.25, 1.0 / lines->width());

    // Paused on a whole frame a quarter into the timeline, slider and playhead with it.
    EXPECT_FALSE(app->player->play_btn()->isChecked());
    EXPECT_NEAR(m.current_time(), duration * 0.25, frame);
    EXPECT_NEAR(m.current_time() * 25, std::round(m.current_time() * 25), 1e-6);
    EXPECT_NEAR(slider->value(), slider->maximum() * 0.25, 1000 * frame);
    EXPECT_NEAR(slider->value(), m.current_time() * 1000, 1);
    EXPECT_NEAR(tracks->overall_progress(), 0.25, frame / duration);
    EXPECT_DOUBLE_EQ(tracks->overall_progress(), double(slider->value()) / slider->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return all_lanes_paused(); }, 10000));
    const double parked = m.current_time();
    const int parked_x = lines->pointer_x();
    QTest::qWait(300);
    EXPECT_EQ(m.current_time(), parked);
    EXPECT_EQ(slider->value(), static_cast<int>(std::lround(parked * 1000)));

    // Playing on from there: the playhead runs with the clock, and the track view sends nothing.
    sent.clear();
    QSignalSpy files_sent(tracks, &TrackContainer::progress_changed);
    QTest::mouseClick(app->player->play_btn(), Qt::LeftButton);
    ASSERT_TRUE(app->player->play_btn()->isChecked());
    // Run on past the second by a few frames: the pause stops where the picture stopped, which
    // may trail the clock by a tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks->overall_progress() >= (parked + 1.2) / duration; }, 30000))
        << tracks->overall_progress() << " after " << sent.size() << " sent";
    EXPECT_TRUE(app->player->play_btn()->isChecked());
    EXPECT_GT(lines->pointer_x(), parked_x);
    QTest::mouseClick(app->player->play_btn(), Qt::LeftButton);
    EXPECT_FALSE(app->player->play_btn()->isChecked());
    EXPECT_EQ(sent.size(), 0);
    EXPECT_EQ(files_sent.size(), 0);
    EXPECT_GE(m.current_time(), parked + 1.0);
    EXPECT_DOUBLE_EQ(tracks->overall_progress(), double(slider->value()) / slider->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return all_lanes_paused(); }, 10000));
}
