// Which timecode of a media record counts, and its exact and display forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/bwfReader.h"
#include "common/define.h"
#include "support/testSupport.h"

using sync_timecode::Rate;
using sync_timecode::Time;

namespace {

using Fraction = std::pair<int64_t, int64_t>;

// The pair keeps the stored numerator and denominator, so a comparison also pins the reduced form:
// 3601.5 s has to arrive as 7203/2, and an equal 14406/4 would fail.
Fraction fraction(const Time& t) { return {t.num, t.den}; }

// An empty time stays empty and never equals a Fraction, so a missing time fails the comparison
// without being dereferenced.
std::optional<Fraction> fraction(const std::optional<Time>& t) {
    if (!t) return std::nullopt;
    return fraction(*t);
}

// Only num and den survive here. Drop-frame is lost, so a test that cares about it has to look at
// isDF on the Rate itself, as the 29.97 case does.
std::optional<Fraction> rateFraction(const std::optional<Rate>& r) {
    if (!r) return std::nullopt;
    return Fraction{r->num, r->den};
}

// The one fps value fills both the timecode rate and the picture rate. A test that needs them to
// differ, such as the fallback test, overwrites frameRate afterwards.
std::shared_ptr<MediaFileInfo> fileTimecode(const std::string& label, float fps) {
    auto info = std::make_shared<MediaFileInfo>();
    info->timeCode.fileTC = label;
    info->timeCode.fileTcFPS = fps;
    info->frameRate = fps;
    info->fileType = MediaFileType::Movie;
    return info;
}

TEST(MediaFileInfoTime, FileTimecodeWithAndWithoutOffset) {
    const auto info = fileTimecode("01:00:00:00", 25.0f);
    EXPECT_EQ(rateFraction(info->exactRate(DoubleTimecodeMode::Auto)), Fraction(25, 1));
    // The label is frame 90000 at 25 fps, and 90000 / 25 reduces to 3600/1.
    EXPECT_EQ(fraction(info->exactTime(DoubleTimecodeMode::Auto, false)), Fraction(3600, 1));
    EXPECT_EQ(fraction(info->getSyncTime()), Fraction(3600, 1));
    EXPECT_EQ(info->getOffsetTimecodeString(DoubleTimecodeMode::Auto), "01:00:00:00");
    EXPECT_FALSE(IsNoTimecode(info));
    EXPECT_FALSE(info->usesAudioTimecode(DoubleTimecodeMode::Auto));

    // The offset is in milliseconds: 1500 adds 3/2 s, so 3600 s becomes 7203/2 s. It counts only
    // in the forms that ask for it; exactTime with false and getTimecodeDouble still give 3600.
    info->offsetTime = 1500;
    EXPECT_EQ(fraction(info->exactTime(DoubleTimecodeMode::Auto, true)), Fraction(7203, 2));
    EXPECT_EQ(info->getExactTime(), Fraction(7203, 2));
    EXPECT_EQ(fraction(info->exactTime(DoubleTimecodeMode::Auto, false)), Fraction(3600, 1));
    EXPECT_DOUBLE_EQ(info->getOffsetTimecodeDouble(), 3601.5);
    EXPECT_DOUBLE_EQ(info->getTimecodeDouble(), 3600.0);
    // 90037.5 frames: counts from times round halves away from zero at whole rates.
    EXPECT_EQ(info->getOffsetTimecodeString(DoubleTimecodeMode::Auto), "01:00:01:13");
    // The integer form drops the half frame that the label rounds up, so for the same time the two
    // differ by one: the label above stands for frame 90038 (3601 x 25 + 13), this count is 90037.
    EXPECT_EQ(GetInt64Timecode(info, 25.0f), 90037);  // 3601.5 s x 25, truncated
    EXPECT_EQ(GetInt64Timecode(info, int32_t{25}), 90037);
}

TEST(MediaFileInfoTime, FileSideFallsBackToPictureRateAndHonoursDropFrame) {
    const auto info = fileTimecode("00:00:01:00", 0.0f);
    // With a timecode rate of 0 the picture rate takes over, and 23.976 snaps to 24000/1001. The
    // label is frame 24, so its time is 24 x 1001 / 24000 = 1001/1000 s, slightly more than the
    // second it reads.
    info->frameRate = 23.976f;
    EXPECT_EQ(rateFraction(info->exactRate(DoubleTimecodeMode::FileTC)), Fraction(24000, 1001));
    EXPECT_EQ(fraction(info->exactTime(DoubleTimecodeMode::FileTC, false)), Fraction(1001, 1000));

    // Minute 1 skips the labels ;00 and ;01, so ;02 directly follows 00:00:59;29, which is frame
    // 1799. Frame 1800 then lies at 1800 x 1001 / 30000 = 60.06 s, or 3003/50.
    const auto df = fileTimecode("00:01:00;02", 29.97f);
    df->timeCode.isDF = true;
    const std::optional<Rate> rate = df->exactRate(DoubleTimecodeMode::Auto);
    // This has to stop the test when it fails, because the next line dereferences the optional.
    ASSERT_TRUE(rate);
    EXPECT_TRUE(rate->isDF);
    // Frame 1800 at 30000/1001.
    EXPECT_EQ(fraction(df->exactTime(DoubleTimecodeMode::Auto, false)), Fraction(3003, 50));
    EXPECT_EQ(df->getOffsetTimecodeString(DoubleTimecodeMode::Auto), "00:01:00;02");
}

TEST(MediaFileInfoTime, ChoiceBetweenFileAndAudioTimecode) {
    const auto info = fileTimecode("01:00:00:00", 25.0f);
    info->timeCode.audioTC = "02:00:00:00";
    info->timeCode.audioTcFPS = 25.02f;  // measured LTC rate snaps to 25
    // Both timecodes are present, so this flag alone decides what Auto means. The explicit modes
    // ignore it, which the same queries show again once the flag is flipped below.
    info->isPreferenceAudioTC = false;

    EXPECT_FALSE(info->usesAudioTimecode(DoubleTimecodeMode::Auto));
    EXPECT_TRUE(info->usesAudioTimecode(DoubleTimecodeMode::AudioTC));
    EXPECT_EQ(fraction(info->exactTime(DoubleTimecodeMode::Auto, false)), Fraction(3600, 1));
    EXPECT_EQ(fraction(info->exactTime(DoubleTimecodeMode::AudioTC, false)), Fraction(7200, 1));
    EXPECT_EQ(info->getOffsetTimecodeString(DoubleTimecodeMode::AudioTC), "02:00:00:00");
    // The seconds forms name their own timecode, whatever the preference.
    EXPECT_DOUBLE_EQ(info->getOffsetAudioTimecodeDouble(), 7200.0);
    EXPECT_DOUBLE_EQ(info->getOffsetFileTimecodeDouble(), 3600.0);
    EXPECT_DOUBLE_EQ(info->getOffsetTimecodeDouble(), 3600.0);  // Auto follows the preference
    EXPECT_DOUBLE_EQ(info->preferredTimecodeFps(), 25.0);
    EXPECT_FLOAT_EQ(info->preferredFps(), 25.0f);

    // Flipping the flag moves Auto and getSyncTime to the audio timecode at 7200 s, while FileTC
    // and both named seconds forms keep their values.
    info->isPreferenceAudioTC = true;
    EXPECT_TRUE(info->usesAudioTimecode(DoubleTimecodeMode::Auto));
    EXPECT_EQ(fraction(info->getSyncTime()), Fraction(7200, 1));
    EXPECT_EQ(fraction(info->exactTime(DoubleTimecodeMode::FileTC, false)), Fraction(3600, 1));
    EXPECT_DOUBLE_EQ(info->getOffsetAudioTimecodeDouble(), 7200.0);
    EXPECT_DOUBLE_EQ(info->getOffsetFileTimecodeDouble(), 3600.0);
    // The preferred rate is the measured figure as stored, not the 25 it snaps to for exact times.
    // The tolerance is there because 25.02f widened to double is not exactly 25.02.
    EXPECT_NEAR(info->preferredTimecodeFps(), 25.02, 1e-5);
}

TEST(MediaFileInfoTime, AudioOnlyRecord) {
    auto info = std::make_shared<MediaFileInfo>();
    // With no file label to choose, Auto resolves to the audio timecode. The preference flag is
    // left as constructed.
    info->timeCode.audioTC = "10:00:00:12";
    info->timeCode.audioTcFPS = 25.0f;

    EXPECT_TRUE(info->usesAudioTimecode(DoubleTimecodeMode::Auto));
    // Ten hours are 36000 s, so the label is frame 900012 and the time 900012/25 s, which is
    // already in lowest terms and equals 36000.48 s.
    EXPECT_EQ(fraction(info->exactTime(DoubleTimecodeMode::Auto, false)),
              Fraction(36000 * 25 + 12, 25));
    // An explicit FileTC request does not fall back to the audio timecode: the time is empty and
    // the label is an empty string.
    EXPECT_FALSE(info->exactTime(DoubleTimecodeMode::FileTC, false));
    EXPECT_EQ(info->getOffsetTimecodeString(DoubleTimecodeMode::FileTC), "");
    // The file-timecode seconds form finds nothing; the audio one counts frames at audioTcFPS.
    EXPECT_DOUBLE_EQ(info->getOffsetFileTimecodeDouble(), 0.0);
    EXPECT_NEAR(info->getOffsetAudioTimecodeDouble(), 36000.48, 1e-6);

    // Preferring audio without any LTC falls back to the file rate field.
    auto noAudio = fileTimecode("01:00:00:00", 24.0f);
    noAudio->isPreferenceAudioTC = true;
    EXPECT_FLOAT_EQ(noAudio->preferredFps(), 24.0f);
    EXPECT_FALSE(noAudio->exactRate(DoubleTimecodeMode::AudioTC));
}

TEST(MediaFileInfoTime, RecordWithoutUsableTimecode) {
    auto none = std::make_shared<MediaFileInfo>();
    // A picture rate alone does not make a timecode, so the queries below still find none.
    none->frameRate = 50.0f;
    // Zero here can mean midnight or no timecode at all. Callers that must tell them apart need
    // IsNoTimecode or the empty optional from getExactTime.
    EXPECT_EQ(fraction(none->getSyncTime()), Fraction(0, 1));
    EXPECT_TRUE(IsNoTimecode(none));
    EXPECT_FALSE(none->getExactTime().has_value());
    EXPECT_EQ(none->getOffsetTimecodeString(DoubleTimecodeMode::Auto), "");
    EXPECT_DOUBLE_EQ(none->getOffsetTimecodeDouble(), 0.0);
    EXPECT_EQ(GetInt64Timecode(none, 25.0f), 0);
    EXPECT_DOUBLE_EQ(none->preferredTimecodeFps(), 0.0);
    // One second labelled at the picture rate, or at the fallback without a standard one.
    EXPECT_EQ(none->getPlaybackTimecodeString(1.0, 25.0f), "00:00:01:00");
    // The picture rate of 50 wins over the passed 25: 1.5 s is 75 frames, one second and 25
    // frames, a frame number that does not exist at 25 fps.
    EXPECT_EQ(none->getPlaybackTimecodeString(1.5, 25.0f), "00:00:01:25");
    none->frameRate = 0.0f;
    // With the picture rate at 0 the passed 25 applies: 1.52 s is 38 frames, which reads 1 s and
    // 13 frames. A passed rate that is not standard either leaves the label empty.
    EXPECT_EQ(none->getPlaybackTimecodeString(1.52, 25.0f), "00:00:01:13");
    EXPECT_EQ(none->getPlaybackTimecodeString(1.0, 12.5f), "");

    // A label that does not parse at its rate, or a rate that is not standard, gives no time.
    const auto badLabel = fileTimecode("00:00:00:25", 25.0f);
    EXPECT_FALSE(badLabel->exactTime(DoubleTimecodeMode::Auto, true));
    EXPECT_TRUE(IsNoTimecode(badLabel));
    const auto oddRate = fileTimecode("00:00:01:00", 12.5f);
    EXPECT_FALSE(oddRate->exactRate(DoubleTimecodeMode::Auto));
    EXPECT_EQ(fraction(oddRate->getSyncTime()), Fraction(0, 1));
    const auto garbage = fileTimecode("xx:yy", 25.0f);
    EXPECT_DOUBLE_EQ(garbage->getOffsetTimecodeDouble(), 0.0);
}

TEST(MediaFileInfoTime, PlaybackStartsAtTimecodeAndHighRatesShowThreeFrameDigits) {
    const auto info = fileTimecode("01:00:00:00", 25.0f);
    // The playback position is added to the start timecode: 3600 s plus 2 s. The records without a
    // timecode below count from zero instead.
    EXPECT_EQ(info->getPlaybackTimecodeString(2.0, 30.0f), "01:00:02:00");

    struct Case {
        float fps;
        double seconds;
        const char* label;
    };
    // From 100 fps on, frame numbers can need three digits, so the frame field widens to three and
    // stays padded: 0.42 s at 100 fps is frame 42, written 042. At 60 fps it keeps two digits. In
    // the last row 1 + 123/200 s is frame 323 at 200 fps, one second and frame 123.
    const Case cases[] = {
        {120.0f, 7.0 / 120.0, "00:00:00:007"},
        {100.0f, 0.42, "00:00:00:042"},
        {60.0f, 7.0 / 60.0, "00:00:00:07"},
        {200.0f, 1.0 + 123.0 / 200.0, "00:00:01:123"},
    };
    for (const Case& c : cases) {
        MediaFileInfo silent;
        silent.frameRate = c.fps;
        EXPECT_EQ(silent.getPlaybackTimecodeString(c.seconds, 25.0f), c.label) << c.fps;
    }

    MediaFileInfo clip;
    clip.frameRate = 120.0f;
    // Durations are labelled like positions: 2 s and 5 frames at 120 fps use the wide frame field.
    // Further down, with no picture rate, 2.48 s at the passed 25 is 62 frames, 2 s and 12 frames.
    clip.fileDuration = 2.0 + 5.0 / 120.0;
    EXPECT_EQ(clip.getDurationTimecodeString(25.0f), "00:00:02:005");
    clip.frameRate = 0.0f;
    clip.fileDuration = 2.48;
    EXPECT_EQ(clip.getDurationTimecodeString(25.0f), "00:00:02:12");
    EXPECT_EQ(clip.getDurationTimecodeString(12.5f), "");
}

TEST(MediaFileInfoTime, BwfReadingGivesStartAndExactDuration) {
    auto wave = std::make_shared<MediaFileInfo>();
    wave->fileDuration = 9.99;
    wave->timeCode.fileTC = "01:00:00:00";
    wave->timeCode.fileTcFPS = 24.0f;  // ignored while the BWF reading is valid
    // This is a reference into the record, so later changes to bwf, such as clearing sampleCount,
    // are seen by wave.
    sync_timecode::BwfResult& bwf = wave->timeCode.bwf;
    bwf.isWave = true;
    bwf.valid = true;
    bwf.sampleRate = 48000;
    bwf.sampleCount = 480000;
    // The reference counts samples from midnight. The extra 24960 samples are 0.52 s, which is 13
    // frames at 25 fps, so the start is 3600.52 s or 90013/25.
    bwf.timeReference = 48000ull * 3600 + 24960;  // 13 frames after 01:00:00:00
    bwf.rate = *sync_timecode::rate_from_float(25.0f, false);

    // The sample figures win over the stored seconds: 480000 / 48000 gives exactly 10 s, while
    // getDFDuration still returns the stored 9.99.
    EXPECT_EQ(fraction(wave->exactDuration()), Fraction(10, 1));
    EXPECT_DOUBLE_EQ(wave->getDFDuration(), 9.99);
    EXPECT_EQ(rateFraction(wave->exactRate(DoubleTimecodeMode::Auto)), Fraction(25, 1));
    EXPECT_EQ(fraction(wave->exactTime(DoubleTimecodeMode::Auto, false)), Fraction(90013, 25));
    EXPECT_EQ(wave->getOffsetTimecodeString(DoubleTimecodeMode::Auto), "01:00:00:13");

    // Without sample figures the duration is the stored seconds on the microsecond grid.
    bwf.sampleCount = 0;
    // 9.99 s is 9990000 microseconds, and 9990000/1000000 reduces to 999/100. Without the grid the
    // double would not give such a short fraction.
    EXPECT_EQ(fraction(wave->exactDuration()), Fraction(999, 100));
}

// A Broadcast Wave written by ffmpeg: start and length come from the BWF reading, at its rate.
TEST(MediaFileInfoTime, BroadcastWaveFromFfmpeg) {
    keelwork_test::TempDir dir;
    const auto file = dir / "take.wav";
    // The bext chunk carries the start in samples and, in its description, the sSPEED text from
    // which the 29.97 non-drop rate is read. Half a second at 48000 Hz makes 24000 samples, hence
    // the exact duration of 1/2 s despite the stored 0.51.
    ASSERT_TRUE(keelwork_test::ffmpeg(
        {"-f", "lavfi", "-i", "sine=d=0.5:r=48000", "-c:a", "pcm_s16le", "-write_bext", "1",
         "-metadata", "time_reference=172824960", "-metadata", "description=sSPEED=029.970-ND",
         file.string()}));

    auto info = std::make_shared<MediaFileInfo>();
    info->timeCode.bwf = sync_timecode::read_bwf(file.string());
    ASSERT_TRUE(info->timeCode.bwf.valid) << info->timeCode.bwf.status;
    info->timeCode.fileTC = info->timeCode.bwf.label;
    info->timeCode.fileTcFPS = 30.0f;  // the BWF rate wins over the stored rate field
    info->fileDuration = 0.51;

    EXPECT_EQ(rateFraction(info->exactRate(DoubleTimecodeMode::Auto)), Fraction(30000, 1001));
    EXPECT_EQ(fraction(info->getSyncTime()), Fraction(90013, 25));  // 172824960 / 48000
    EXPECT_EQ(fraction(info->exactDuration()), Fraction(1, 2));
    EXPECT_EQ(info->getOffsetTimecodeString(DoubleTimecodeMode::FileTC),
              info->timeCode.bwf.label);
    // 3600.52 s at 30000/1001 is about 107907.69 frames, and the label shows frame 107907: 3596 x
    // 30 + 27. Non-drop labels count 30 per second, so they run behind the clock, and 3600.52 s
    // reads just under one hour.
    EXPECT_EQ(info->getOffsetTimecodeString(DoubleTimecodeMode::FileTC), "00:59:56:27");
}

TEST(MediaFileInfoTime, ExportHelpersRejectNonStandardRates) {
    // Edit units round to the nearest whole frame: 1 s at 30000/1001 is about 29.97 units and
    // gives 30, and in the next line exactly half a unit gives 1.
    EXPECT_EQ(ExactEditUnits(Time(1, 1), 29.97f), 30);
    EXPECT_EQ(ExactEditUnits(Time(1, 50), 25.0f), 1);
    EXPECT_EQ(ExactTimecode(Time(3600, 1), 25.0f, false), "01:00:00:00");
    EXPECT_EQ(ExactTimecode(Time(3003, 50), 29.97f, true), "00:01:00;02");

    // A try block is used instead of EXPECT_THROW so that the message can be checked too; FAIL is
    // reached only when nothing was thrown.
    try {
        ExactTimecode(Time(1, 1), 12.5f, false);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unsupported export timecode rate");
    }
    try {
        ExactEditUnits(Time(1, 1), 12.5f);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unsupported export edit rate");
    }
    // Drop-frame does not exist at 25 fps, so asking for it throws although the rate itself is a
    // standard one.
    EXPECT_THROW(ExactTimecode(Time(1, 1), 25.0f, true), std::invalid_argument);
}

}  // namespace
