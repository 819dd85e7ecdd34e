/*
 * Builds the media the bridge tests import and the helpers they use to wait for batches and
 * inspect results. The media are written once, into a temporary folder shared by the whole
 * program, when the first SetUp asks for them; later tests get the same paths. SetUp also points
 * the application's support path into that folder, and both SetUp and TearDown put the stored sync
 * settings back to defaults. Tests then create their own bridge, run an import to its last signal,
 * and look up records or segments in the sync result.
 */
#include "bridgeFixture.h"

#include <QDir>
#include <QFile>
#include <unistd.h>
#include <algorithm>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "common/appPaths.h"
#include "common/configuration_manager.h"
#include "ltc/ltcSignal.h"

namespace bridge_test {

namespace fs = std::filesystem;
using keelwork_test::ffmpeg;

namespace {

// Every Qt warning fails a bridge test. Set before main() makes the application object, so that
// Qt's own start-up is held to it too; the runtime folder that main gives every test program
// keeps that start-up quiet.
const bool strict_qt = [] {
    qputenv("QT_FATAL_WARNINGS", "1");
    return true;
}();

keelwork_test::TempDir& folder()
{
    static keelwork_test::TempDir dir;  // the media outlive every test
    return dir;
}

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

Media make_media()
{
    const auto& dir = folder();
    Media m;
    auto camera = [&](const std::string& name, const std::string& tc) {
        // EXPECT is used because the ASSERT macros return void and cannot stand in a function with
        // a result. Each clip has 6 x 25 = 150 frames, so a start at 10:00:00:00 ends at
        // 10:00:06:00, and the clip starting at 10:00:05:00 shares 25 frames with it.
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=6", "-f", "lavfi", "-i",
                            "sine=r=48000:d=6", "-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-timecode", tc,
                            (dir / name).string()}));
        return q(dir / name);
    };
    m.mov = camera("A001_cam.mov", "10:00:00:00");
    m.mov_later = camera("A002_cam.mov", "10:00:05:00");

    ltc_signal::Spec spec;
    // Must agree with kLtcStart, which the tests compare against. The 75 frames make 3 s at 25
    // fps.
    spec.start = {10, 0, 1, 0};
    spec.frameCount = 75;
    const auto ltc = ltc_signal::make(spec);
    m.ltc_channel = ltc_signal::toInt16(ltc.samples);
    // The tone takes its length from the LTC, for example 144000 samples / 48000 = 3 s, so that
    // both channels of the WAV are equally long.
    const auto tone = ltc_signal::toInt16(ltc_signal::tone(48000, static_cast<double>(ltc.samples.size()) / 48000));
    ltc_signal::writeWav(dir / "S001_rec.wav", {tone, m.ltc_channel}, 48000);
    m.wav = q(dir / "S001_rec.wav");

    std::vector<std::string> mxf = {"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=0.4", "-f", "lavfi",
                                    "-i", "sine=r=48000:d=0.4", "-map", "0:v"};
    // Maps the one sine input eight times, which yields eight separate mono streams rather than
    // one stream of eight channels.
    for (int i = 0; i < 8; ++i) {
        mxf.insert(mxf.end(), {"-map", "1:a"});
    }
    mxf.insert(mxf.end(), {"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-timecode", "11:00:00:00",
                           (dir / "C001_eight.mxf").string()});
    EXPECT_TRUE(ffmpeg(mxf));
    m.mxf = q(dir / "C001_eight.mxf");

    std::string bytes(4096, '\0');
    // The fixed seed gives the same bytes in each run, so whether the file is refused does not
    // vary.
    std::mt19937 rng(5);
    for (char& c : bytes) {
        c = static_cast<char>(rng());
    }
    keelwork_test::writeFile(dir / "noise.mov", bytes);
    m.noise = q(dir / "noise.mov");

    EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=0.3", "-c:a", "pcm_s16le", (dir / "plain.wav").string()}));
    m.plain_wav = q(dir / "plain.wav");

    EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=24000/1001:d=0.5", "-c:v", "mpeg4", "-timecode",
                        "01:00:00:00", (dir / "N001_ntsc.mov").string()}));
    m.ntsc_mov = q(dir / "N001_ntsc.mov");
    return m;
}

}  // namespace

const Media& media()
{
    // A failed ffmpeg run is reported only in the test that triggers this first call; later tests
    // just receive the paths.
    static const Media m = make_media();
    return m;
}

QStringList copies(int n)
{
    static std::map<int, QStringList> made;
    // An empty list marks a count that has not been made yet. The reference stays valid because
    // std::map does not move its elements.
    QStringList& list = made[n];
    if (list.isEmpty()) {
        const fs::path dir = folder() / ("copies" + std::to_string(n));
        fs::create_directories(dir);
        // The source is encoded once and then copied, which is cheaper than one ffmpeg run per
        // file. It is not in the list, so the list holds exactly n paths.
        const fs::path source = dir / "source.wav";
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=r=8000:d=0.05", "-c:a", "pcm_s16le", source.string()}));
        for (int i = 0; i < n; ++i) {
            const fs::path copy = dir / ("take" + std::to_string(i) + ".wav");
            fs::copy_file(source, copy);
            list.append(q(copy));
        }
    }
    return list;
}

std::string libltc_start(int extra_frames)
{
    const std::string start = ltc_signal::libltcStartTimecode(media().ltc_channel, 48000, 25, extra_frames);
    // The failure is not fatal: the empty string is still returned to the caller.
    if (start.empty())
        ADD_FAILURE() << "libltc finds no LTC";
    return start;
}

void BridgeTest::SetUp()
{
    // A static initializer, so this runs in the first SetUp only, before the settings are touched
    // below.
    static const bool support_path_set = [] {
        QStandardPaths::setTestModeEnabled(true);
        SetAppSupportPath((folder() / "support").string());
        return true;
    }();
    (void)support_path_set;
    media();
    ConfigurationManager::instance().sync_settings = common::SyncSettings();
}

void BridgeTest::TearDown()
{
    ConfigurationManager::instance().sync_settings = common::SyncSettings();
}

QStringList BridgeTest::import_and_wait(SyncSdkWrapper& bridge, const QStringList& paths)
{
    // The batch's news comes on the GUI thread, in turns of its event loop; files_changed is the
    // batch's last signal.
    QObject context;
    // The optional tells "no signal yet" from a finished batch with no good file, which delivers
    // an empty list.
    std::optional<QStringList> finished;
    bool changed = false;
    // The lambdas refer to local variables; the local context object ends both connections when
    // this call returns.
    QObject::connect(&bridge, &SyncSdkWrapper::import_finished, &context,
                     [&](const QStringList& imported) { finished = imported; });
    QObject::connect(&bridge, &SyncSdkWrapper::files_changed, &context, [&] { changed = true; });
    bridge.import_files(paths);
    if (!QTest::qWaitFor([&] { return finished.has_value() && changed; }, 60000)) {
        ADD_FAILURE() << "import_finished did not come";
        return {};
    }
    return *finished;
}

MediaInfoPtr BridgeTest::record_of(const SyncInfo& info, const QString& path)
{
    // An unknown path gives null rather than an exception.
    const auto it = info.fileInfoMap.find(path.toStdString());
    return it == info.fileInfoMap.end() ? nullptr : it->second;
}

// The result points into info, so the caller must keep that SyncInfo alive while using it.
// Segments without file info are skipped, and null means that no track of the chosen kind holds
// the file.
const SyncFileInfo* BridgeTest::segment_of(const SyncInfo& info, const QString& path, bool video)
{
    for (const auto& track : video ? info.videoSyncTracks : info.audioSyncTracks) {
        for (const SyncFileInfo& segment : track) {
            if (segment.fileInfo && segment.fileInfo->sourceURL == path.toStdString()) {
                return &segment;
            }
        }
    }
    return nullptr;
}

// Compares whole lines; a line that merely contains the text does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace bridge_test
