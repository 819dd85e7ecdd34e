/*
 * Builds a small set of media in a temporary folder, imports it through the process-wide
 * SyncSdkWrapper and hands tests the sync result. The first call of shoot() prepares the settings,
 * makes the media and imports them, and later calls reuse that Shoot. sync_shoot() goes through
 * shoot() first, so tests can run in any order.
 */
#include "trackFixture.h"

#include <QObject>
#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <sstream>

#include "common/configuration_manager.h"
#include "ltc/ltcSignal.h"
#include "support/oddMedia.h"
#include "support/testSupport.h"

namespace track_test {

namespace fs = std::filesystem;
using keelwork_test::ffmpeg;

namespace {

// Ten hours as samples at 48 kHz: 36,000 s x 48,000 = 1,728,000,000.
constexpr std::uint64_t kTenHours = 36000ULL * 48000;

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

keelwork_test::TempDir& folder()
{
    static keelwork_test::TempDir dir;  // the media outlive every test
    return dir;
}

Shoot make_shoot()
{
    const auto& dir = folder();
    Shoot s;
    auto camera = [&](const std::string& name, const std::string& codec, const std::string& tc) {
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=360x200:r=25:d=6", "-an", "-c:v", codec, "-timecode", tc,
                            (dir / name).string()}));
        return q(dir / name);
    };
    s.camera_a = camera("A001_cam.mov", "mpeg4", "10:00:00:00");
    s.camera_b = camera("B001_cam.mov", "mjpeg", "10:00:03:00");

    keelwork_test::writeWave(dir / "R1_rec.wav", 48000, 2, 16, 8 * 48000, kTenHours);
    s.recorder_1 = q(dir / "R1_rec.wav");

    ltc_signal::Spec spec;
    spec.start = {10, 0, 1, 0};
    spec.frameCount = 75;
    const auto ltc = ltc_signal::make(spec);
    const auto ltc_samples = ltc_signal::toInt16(ltc.samples);
    // The tone's length is taken from the LTC signal, samples / 48,000 seconds, so that the
    // channels of the file match in length.
    const auto tone = ltc_signal::toInt16(ltc_signal::tone(48000, static_cast<double>(ltc.samples.size()) / 48000));
    const std::vector<std::int16_t> silence(ltc_samples.size(), 0);
    ltc_signal::writeWav(dir / "R2_ltc.wav", {tone, ltc_samples, silence, silence}, 48000);
    s.recorder_2 = q(dir / "R2_ltc.wav");

    // Starts 2 x 48,000 samples after the first recorder, which puts it at 10:00:02:00.
    keelwork_test::writeWave(dir / "R3_rec.wav", 48000, 2, 24, 5 * 48000, kTenHours + 2 * 48000);
    s.recorder_3 = q(dir / "R3_rec.wav");
    return s;
}

void import_shoot(const Shoot& s)
{
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // Both connections end with this object, so no late signal can write to the local flags after
    // the function has returned.
    QObject context;
    bool finished = false;
    bool changed = false;
    QObject::connect(bridge, &SyncSdkWrapper::import_finished, &context, [&] { finished = true; });
    QObject::connect(bridge, &SyncSdkWrapper::files_changed, &context, [&] { changed = true; });
    // Called after the connects, so a signal emitted during the call is not missed.
    bridge->import_files(s.all());
    if (!QTest::qWaitFor([&] { return finished && changed; }, 60000)) {
        ADD_FAILURE() << "import_finished did not come";
    }
}

}  // namespace

const Shoot& shoot()
{
    static const Shoot s = [] {
        QStandardPaths::setTestModeEnabled(true);
        SetAppSupportPath((folder() / "support").string());
        ConfigurationManager::instance().sync_settings = common::SyncSettings();
        Shoot made = make_shoot();
        import_shoot(made);
        return made;
    }();
    return s;
}

SyncInfoPtr sync_shoot()
{
    shoot();
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    bridge->sync(common::SyncType::TimeCode);
    return bridge->sync_info();
}

// The pointers lead into info, so the caller must keep it alive and unchanged while using them.
// Segments without file info are skipped.
std::vector<const SyncFileInfo*> segments_of(const SyncInfo& info, const QString& path, bool video)
{
    std::vector<const SyncFileInfo*> found;
    for (const auto& track : video ? info.videoSyncTracks : info.audioSyncTracks) {
        for (const SyncFileInfo& segment : track) {
            if (segment.fileInfo && segment.fileInfo->sourceURL == path.toStdString()) {
                found.push_back(&segment);
            }
        }
    }
    return found;
}

}  // namespace track_test
