/*
 * Makes the playback tests' media and gives each fixture test a clean bridge. The files are built
 * once per process, on the first call of media(), in a temporary folder that also holds the
 * application's support path. SetUp redirects that path before it touches the settings, then
 * resets settings and bridge; TearDown resets them again. Importing runs the event loop until the
 * bridge signals the change, and syncing builds on that. frame_index reads back the number that
 * make_media draws into each camera frame, so the stripe layout in both must agree.
 */
#include "playbackFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QStandardPaths>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "common/configuration_manager.h"
#include "common/appPaths.h"
#include "ltc/ltcSignal.h"
#include "support/oddMedia.h"
#include "support/testSupport.h"

namespace playback_test {

namespace fs = std::filesystem;
using keelwork_test::ffmpeg;

namespace {

keelwork_test::TempDir& folder()
{
    static keelwork_test::TempDir dir;  // the media outlive every test
    return dir;
}

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// A silent BWF recorder whose bext time reference puts it at the given second of the day.
QString bwf(const fs::path& file, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, int seconds,
            int second_of_day)
{
    // The time reference counts samples since midnight: 10:00:02 at 48 kHz is 36002 * 48000 =
    // 1728096000. The widening comes before the multiplication because higher rates late in the
    // day exceed 32 bits.
    keelwork_test::writeWave(file, rate, channels, bits, rate * static_cast<std::uint32_t>(seconds),
                             static_cast<std::uint64_t>(second_of_day) * rate);
    return q(file);
}

// Recorder times all lie inside the camera's 10:00:00 to 10:00:20, so that everything syncs into
// one group. A failed ffmpeg call is only recorded here, as ASSERT cannot be used in a function
// that returns a value.
Media make_media()
{
    const auto& dir = folder();
    Media m;
    // Ten stripes over the width: stripe k is bright when bit k of the frame index is set.
    const std::string picture =
        "color=c=black:s=160x90:r=25:d=20,format=yuv420p,"
        "geq=lum='if(mod(floor(N/pow(2\\,floor(X*10/W)))\\,2)\\,235\\,60)':cb=128:cr=128";
    // Frame 5 is binary 101, so stripes 0 and 2 are bright and the rest dark. 20 s at 25 fps makes
    // 500 frames, which ten bits (up to 1023) hold without repeating.
    EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "sine=f=300:r=48000:d=20", "-ac", "2",
                        "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00",
                        (dir / "cam_a.mov").string()}));
    m.cam = q(dir / "cam_a.mov");

    const int ten = 10 * 3600;
    m.rec = bwf(dir / "rec_a.wav", 48000, 2, 16, 14, ten + 2);

    ltc_signal::Spec spec;
    spec.start = {10, 0, 4, 0};
    spec.frameCount = 200;
    const auto ltc = ltc_signal::make(spec);
    const double seconds = static_cast<double>(ltc.samples.size()) / 48000;
    // A quiet tone beside the LTC and two silent channels, so that the LTC still reads in a mix.
    std::vector<float> quiet = ltc_signal::tone(48000, seconds);
    // The length went through a double and may differ by a sample; the channels of one file must
    // be equally long.
    quiet.resize(ltc.samples.size());
    for (float& sample : quiet)
        sample *= 0.02f;
    const std::vector<std::int16_t> silent(ltc.samples.size(), 0);
    ltc_signal::writeWav(dir / "rec_ltc.wav",
                         {ltc_signal::toInt16(quiet), ltc_signal::toInt16(ltc.samples), silent, silent}, 48000);
    m.rec_ltc = q(dir / "rec_ltc.wav");

    m.rec_mono = bwf(dir / "rec_mono.wav", 48000, 1, 16, 6, ten + 3);
    m.rec_44k = bwf(dir / "rec_44k.wav", 44100, 2, 16, 6, ten + 3);
    m.rec_24bit = bwf(dir / "rec_24bit.wav", 48000, 2, 24, 6, ten + 3);
    return m;
}

}  // namespace

// The local static runs make_media once, on first use, and the reference stays valid for the rest
// of the program.
const Media& media()
{
    static const Media m = make_media();
    return m;
}

// Finds the frame inside the black border, then samples the centre of each stripe on the middle
// row. For a frame 160 wide the stripes are 16 pixels, so bit 0 is read at x = 8 and bit 9 at x =
// 152.
int frame_index(const QImage& picture)
{
    // The frame's area: every pixel off the letterbox black is at least the dark stripe's grey.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // The bounds start inverted, so a wholly black picture leaves right - left negative and ends
    // as -1.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The dark stripes have luma 60, about grey 51 in full range, and the bright ones 235,
            // about 255. 30 thus parts frame from border, and 150 below parts dark from bright,
            // with room for compression and scaling.
            if (qGray(image.pixel(x, y)) > 30) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right - left < 20 || bottom - top < 4)
        return -1;
    const int y = (top + bottom) / 2;
    const double stripe = (right - left + 1) / 10.0;
    int index = 0;
    for (int bit = 0; bit < 10; ++bit) {
        const int x = left + static_cast<int>(stripe * (bit + 0.5));
        if (qGray(image.pixel(x, y)) > 150)
            index |= 1 << bit;
    }
    return index;
}

void PlaybackTest::SetUp()
{
    // Once per process, and before the settings singleton is used below, so that stored settings
    // land in the test folder.
    static const bool support_path_set = [] {
        QStandardPaths::setTestModeEnabled(true);
        SetAppSupportPath((folder() / "support").string());
        return true;
    }();
    (void)support_path_set;
    media();
    ConfigurationManager::instance().sync_settings = common::SyncSettings();
    remove_all();
}

void PlaybackTest::TearDown()
{
    remove_all();
    ConfigurationManager::instance().sync_settings = common::SyncSettings();
}

void PlaybackTest::remove_all()
{
    QStringList all;
    for (const auto& entry : sdk()->media_infos())
        all.append(entry.first);
    if (!all.isEmpty())
        sdk()->remove_files(all);
    if (sdk()->sync_info())
        sdk()->reset_sync_info();
    // Delivers events still queued from the removal; a late files_changed could otherwise end the
    // next test's wait too early.
    QCoreApplication::processEvents();
}

void PlaybackTest::import(const QStringList& paths)
{
    // Owns the connection: it ends with this function, so a later signal cannot write to the dead
    // local flag. Connecting before the import ensures that no signal is missed.
    QObject context;
    bool changed = false;
    QObject::connect(sdk(), &SyncSdkWrapper::files_changed, &context, [&] { changed = true; });
    sdk()->import_files(paths);
    // A timeout after 60 s marks the test as failed but does not stop it; the caller carries on.
    if (!QTest::qWaitFor([&] { return changed; }, 60000))
        ADD_FAILURE() << "the import did not finish";
}

SyncInfoPtr PlaybackTest::import_and_sync(const QStringList& paths, bool keep_camera_audio)
{
    import(paths);
    // 25 matches the camera's frame rate. The result is read straight after the call, without
    // waiting for a signal.
    sdk()->sync(common::SyncType::TimeCode, 25, false, false, keep_camera_audio);
    return sdk()->sync_info();
}

}  // namespace playback_test
