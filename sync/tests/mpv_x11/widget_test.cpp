// The two libmpv widgets against real media made by ffmpeg, under Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/media_locale.h"
#include "support/grabSupport.h"
#include "mpv/mpv_node.h"
#include "mpv/mpv_teardown.h"
#include "mpv/mpv_video_widget.h"
#include "mpv/mpvwidget.h"
#include "support/testSupport.h"

namespace {

class MpvWidgets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        configure_media_locale();
        dir = std::make_unique<keelwork_test::TempDir>();
        bars = QString::fromStdString((*dir / "bars.mov").string());
        keelwork_test::ffmpeg({"-f", "lavfi", "-i", "smptebars=size=320x240:rate=25:duration=2", "-c:v", "mpeg4",
                               "-q:v", "2", bars.toStdString()});
        sine = QString::fromStdString((*dir / "sine.wav").string());
        keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=2:sample_rate=48000",
                               sine.toStdString()});
        broken = QString::fromStdString((*dir / "broken.mov").string());
        keelwork_test::writeFile(*dir / "broken.mov", "this is not a movie\n");
    }
    static void TearDownTestSuite() { dir.reset(); }
    // Every test's cores have ended before the next test counts threads.
    void TearDown() override
    {
        EXPECT_TRUE(mpv::qt::wait_for_cores(std::chrono::steady_clock::now() + std::chrono::seconds(20)).empty());
    }

    static std::unique_ptr<keelwork_test::TempDir> dir;
    static QString bars, sine, broken;
};

std::unique_ptr<keelwork_test::TempDir> MpvWidgets::dir;
QString MpvWidgets::bars, MpvWidgets::sine, MpvWidgets::broken;

// The names (comm) of this process's threads.
std::vector<std::string> thread_names()
{
    std::vector<std::string> names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly))
            names.push_back(comm.readAll().trimmed().toStdString());
    }
    return names;
}

long mpv_threads()
{
    const auto names = thread_names();
    return std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.rfind("mpv/", 0) == 0; });
}

bool near(QRgb colour, int r, int g, int b)
{
    return std::abs(qRed(colour) - r) < 40 && std::abs(qGreen(colour) - g) < 40 && std::abs(qBlue(colour) - b) < 40;
}

}  // namespace

TEST_F(MpvWidgets, VideoWidgetPlaysBarsToTheEnd)
{
    MpvVideoWidget widget;
    EXPECT_EQ(widget.sizeHint(), QSize(480, 270));
    widget.resize(320, 240);
    widget.set_property("ao", "null");
    widget.set_property("pause", true);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    QSignalSpy loaded(&widget, &MpvVideoWidget::fileLoaded);
    QSignalSpy restarted(&widget, &MpvVideoWidget::playbackRestart);
    QSignalSpy reconfigured(&widget, &MpvVideoWidget::videoReconfigured);
    QSignalSpy positions(&widget, &MpvVideoWidget::positionChanged);
    QSignalSpy eof(&widget, &MpvVideoWidget::eofChanged);
    QSignalSpy errors(&widget, &MpvVideoWidget::playbackError);
    widget.command_async(QVariantList{"loadfile", bars});
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 1 && restarted.count() >= 1 && reconfigured.count() >= 1, 20000);

    // Paused on the first frame: the bars' colours from left to right.
    QImage frame;
    QTRY_VERIFY_WITH_TIMEOUT((frame = widget.grabFramebuffer(), near(frame.pixel(320 * 3 / 14, 60), 191, 191, 0)),
                             20000);
    velmora_test::grabAndSave(&widget, "mpv_video_bars");
    EXPECT_TRUE(near(frame.pixel(320 * 1 / 14, 60), 191, 191, 191));
    EXPECT_TRUE(near(frame.pixel(320 * 5 / 14, 60), 0, 191, 191));
    EXPECT_TRUE(near(frame.pixel(320 * 9 / 14, 60), 191, 0, 191));
    EXPECT_TRUE(near(frame.pixel(320 * 13 / 14, 60), 0, 0, 191));

    widget.set_property_async("pause", false);
    QTRY_VERIFY_WITH_TIMEOUT(!eof.isEmpty() && eof.last().at(0).toBool(), 30000);
    ASSERT_GE(positions.count(), 2);
    EXPECT_LT(positions.first().at(0).toDouble(), positions.last().at(0).toDouble());
    EXPECT_GT(positions.last().at(0).toDouble(), 1.5);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MpvWidgets, BrokenFileGivesOnePlaybackError)
{
    MpvVideoWidget widget;
    widget.set_property("ao", "null");
    QSignalSpy errors(&widget, &MpvVideoWidget::playbackError);
    widget.command_async(QVariantList{"loadfile", broken});
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 20000);
    EXPECT_LT(errors.first().at(1).toInt(), 0);
    EXPECT_GT(errors.first().at(0).toLongLong(), 0);

    MpvWidget audio;
    audio.set_property("ao", "null");
    QSignalSpy audio_errors(&audio, &MpvWidget::playbackError);
    audio.command_async(QVariantList{"loadfile", broken});
    QTRY_COMPARE_WITH_TIMEOUT(audio_errors.count(), 1, 20000);
    QTest::qWait(200);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(audio_errors.count(), 1);
}

TEST_F(MpvWidgets, PropertyRepliesAreTakenOnce)
{
    MpvWidget widget;
    widget.set_property("ao", "null");
    EXPECT_TRUE(widget.take_property_reply(1).isEmpty());
    EXPECT_EQ(widget.get_property_async("playlist", 1), 0);
    EXPECT_EQ(widget.get_property_async("no-such-property", 2), 0);
    // Two replies under one id: the later one stays.
    widget.get_property_async("volume", 3);
    widget.get_property_async("mpv-version", 3);
    QMap<QString, QVariant> playlist, missing, version;
    // Taking a reply removes it: each wait keeps what it took.
    const auto take = [&](QMap<QString, QVariant>& reply, quint64 id) {
        return QTest::qWaitFor([&] { return !(reply = widget.take_property_reply(id)).isEmpty(); }, 10000);
    };
    ASSERT_TRUE(take(playlist, 1));
    ASSERT_TRUE(take(missing, 2));
    ASSERT_TRUE(take(version, 3));
    EXPECT_EQ(playlist.value("error").toInt(), 0);
    EXPECT_EQ(playlist.value("value").metaType().id(), QMetaType::QVariantList);
    EXPECT_LT(missing.value("error").toInt(), 0);
    EXPECT_FALSE(missing.value("value").isValid());
    EXPECT_TRUE(version.value("value").toString().startsWith("mpv "));
    EXPECT_TRUE(widget.take_property_reply(1).isEmpty());

    // The synchronous read reports a failure as ErrorReturn.
    const QVariant failed = widget.property("no-such-property");
    ASSERT_EQ(failed.metaType(), QMetaType::fromType<mpv::qt::ErrorReturn>());
    EXPECT_LT(failed.value<mpv::qt::ErrorReturn>().error, 0);
    EXPECT_EQ(widget.property("volume"), QVariant(100.0));
}

TEST_F(MpvWidgets, AudioWidgetPlaysInAboutRealTime)
{
    MpvWidget widget;
    widget.set_property("ao", "null");
    QSignalSpy loaded(&widget, &MpvWidget::fileLoaded);
    QSignalSpy restarted(&widget, &MpvWidget::playbackRestart);
    QSignalSpy eof(&widget, &MpvWidget::eofChanged);
    QSignalSpy positions(&widget, &MpvWidget::positionChanged);
    QSignalSpy durations(&widget, &MpvWidget::durationChanged);
    widget.command_async(QStringList{"loadfile", sine});
    QTRY_VERIFY_WITH_TIMEOUT(restarted.count() >= 1, 20000);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!eof.isEmpty() && eof.last().at(0).toBool(), 30000);
    // Two seconds of sound take the null output at least most of that time.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(loaded.count(), 1);
    ASSERT_FALSE(durations.isEmpty());
    EXPECT_NEAR(durations.last().at(0).toDouble(), 2.0, 0.05);
    EXPECT_GT(positions.count(), 2);
}

TEST_F(MpvWidgets, ManyWidgetsComeAndGo)
{
    // Qt's and the GL driver's threads come with the first shown video widget and stay.
    {
        MpvVideoWidget video;
        video.resize(64, 36);
        video.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));
    }
    ASSERT_TRUE(mpv::qt::wait_for_cores(std::chrono::steady_clock::now() + std::chrono::seconds(20)).empty());
    QTest::qWait(500);
    const std::vector<std::string> threads_before = thread_names();
    std::vector<std::unique_ptr<QWidget>> widgets;
    for (int i = 0; i < 50; ++i) {
        auto video = std::make_unique<MpvVideoWidget>();
        auto audio = std::make_unique<MpvWidget>();
        if (i % 2 == 0) {
            video->resize(64, 36);
            video->show();
            audio->show();
        }
        if (i % 5 == 0) {  // some go while they open a file, rendering or not
            video->set_property("ao", "null");
            audio->set_property("ao", "null");
            video->command_async(QVariantList{"loadfile", bars});
            audio->command_async(QVariantList{"loadfile", sine});
        }
        widgets.push_back(std::move(video));
        widgets.push_back(std::move(audio));
    }
    QTest::qWait(200);
    EXPECT_GT(mpv_threads(), 100);  // each core runs threads of its own

    // The widgets return at once; their cores end behind them.
    QElapsedTimer clock;
    clock.start();
    widgets.clear();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(mpv::qt::wait_for_cores(std::chrono::steady_clock::now() + std::chrono::seconds(30)),
              std::vector<std::string>());
    // Every core is gone and its threads with it (the teardown threads end right after).
    EXPECT_TRUE(QTest::qWaitFor([] { return mpv_threads() == 0; }, 10000)) << mpv_threads();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread_names().size() <= threads_before.size(); }, 10000))
        << testing::PrintToString(thread_names()) << " now, before " << testing::PrintToString(threads_before);
}

// No core runs a script thread or reads a configuration: mpv's bundled scripts (the on-screen
// controller, youtube-dl's hook, stats, the console) are not loaded.
TEST_F(MpvWidgets, CoresLoadNoScripts)
{
    MpvVideoWidget video;
    MpvWidget audio;
    video.set_property("ao", "null");
    audio.set_property("ao", "null");
    QSignalSpy loaded(&audio, &MpvWidget::fileLoaded);
    audio.command_async(QVariantList{"loadfile", sine});
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    for (const std::string& name : thread_names())
        EXPECT_EQ(name.rfind("mpv/lua", 0), std::string::npos) << name;
    for (const char* option : {"load-scripts", "ytdl", "osc", "input-default-bindings", "config",
                               "load-stats-overlay", "load-osd-console", "load-auto-profiles"}) {
        SCOPED_TRACE(option);
        // A flag reads false, a choice "no".
        const auto off = [](const QVariant& value) { return value == QVariant(false) || value == QVariant("no"); };
        EXPECT_TRUE(off(video.property(option))) << video.property(option).toString().toStdString();
        EXPECT_TRUE(off(audio.property(option))) << audio.property(option).toString().toStdString();
    }
}

// A core whose end cannot come: a second client of it that never leaves, as a script that hangs
// would be, keeps mpv_terminate_destroy waiting. A widget still goes while that core is ending
// (its destructor waits for no core's end: were it to, this test would wait here for good), the
// wait for the cores ends at its deadline and names the stuck core alone; once the client leaves,
// the core ends.
TEST_F(MpvWidgets, ACoreWhoseEndBlocksIsLeftBehindAtTheDeadline)
{
    mpv_handle* core = mpv_create();
    ASSERT_NE(core, nullptr);
    mpv_set_option_string(core, "ao", "null");
    mpv_set_option_string(core, "vo", "null");
    ASSERT_GE(mpv_initialize(core), 0);
    mpv_handle* stays = mpv_create_client(core, "stays");
    ASSERT_NE(stays, nullptr);

    MpvWidget quick;
    mpv::qt::end_core(mpv::qt::announce_core_end("stuck core"), core);
    { MpvWidget gone; }
    // The widget's core ends beside the stuck one, however long a busy machine takes for it.
    EXPECT_TRUE(QTest::qWaitFor([] { return mpv::qt::cores_ending() == std::vector<std::string>{"stuck core"}; },
                                20000))
        << testing::PrintToString(mpv::qt::cores_ending());
    QElapsedTimer clock;
    clock.start();
    const auto left = mpv::qt::wait_for_cores(std::chrono::steady_clock::now() + std::chrono::milliseconds(1500));
    EXPECT_EQ(left, std::vector<std::string>{"stuck core"});
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_LT(clock.elapsed(), 5000);

    mpv_destroy(stays);
    EXPECT_TRUE(mpv::qt::wait_for_cores(std::chrono::steady_clock::now() + std::chrono::seconds(20)).empty());
}
