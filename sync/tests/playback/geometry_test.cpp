// Hardware-decoding choice by codec and H.264 profile (engine-probed libx264 clips and the
// record text), and the rotation arithmetic.
#include <gtest/gtest.h>

#include <QVariant>

#include <cmath>
#include <limits>

#include "playbackFixture.h"
#include "player/video_geometry.h"
#include "support/testSupport.h"

using namespace playback_test;

namespace {

// Only the first test below needs the bridge, because it imports real clips. The table tests use
// plain TEST with hand-made track fields and never touch the media.
class Hwdec : public PlaybackTest {};

// Text for failure messages: decoding mode, profile and reason, with "-" for an absent value. A
// policy with neither profile nor reason prints as "auto-safe - -".
std::string describe(const HwdecPolicy& p)
{
    return p.hwdec.toStdString() + " " + (p.profile ? std::to_string(*p.profile) : "-") + " " +
           (p.reason ? p.reason->toStdString() : "-");
}

}  // namespace

// Encodes one clip per H.264 profile, lets the engine probe them all in one import, and feeds the
// probed track to the policy. This ties the numbers in the tables further down to what the engine
// really reports.
TEST_F(Hwdec, Libx264ClipsProbedByTheEngine)
{
    keelwork_test::TempDir dir;
    struct Case {
        const char* profile;
        const char* pix_fmt;
        int number;
        // True when the policy for "Darwin" must turn hardware decoding off for this profile.
        bool software;
    };
    // The 8-bit 4:2:0 profiles keep the default mode, while the 10-bit, 4:2:2 and 4:4:4 ones go to
    // software. The pixel format has to suit the profile, or libx264 refuses to encode the clip.
    const Case cases[] = {
        {"baseline", "yuv420p", 578, false}, {"main", "yuv420p", 77, false},     {"high", "yuv420p", 100, false},
        {"high10", "yuv420p10le", 110, true}, {"high422", "yuv422p", 122, true}, {"high444", "yuv444p", 244, true},
    };
    // Filled in the order of cases, so that index i names the same clip in both lists when the
    // results are checked.
    QStringList paths;
    for (const Case& c : cases) {
        const auto path = dir / (std::string(c.profile) + ".mp4");
        // 0.2 s at 25 fps gives five frames, enough for a probe. A failed encode ends the test
        // here, since the import would otherwise wait for a file that does not exist.
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=0.2", "-c:v", "libx264",
                                           "-profile:v", c.profile, "-pix_fmt", c.pix_fmt, path.string()}));
        paths << QString::fromStdString(path.string());
    }
    import(paths);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const MediaInfoPtr info = sdk()->media_info(paths[static_cast<int>(i)]);
        // Must be an ASSERT: front() on an empty list is undefined.
        ASSERT_FALSE(info->videoTracks.empty()) << c.profile;
        const VideoTrack& track = info->videoTracks.front();
        EXPECT_EQ(track.profile, c.number) << c.profile;
        const HwdecPolicy darwin = video_hwdec_policy(&track, info.get(), "Darwin");
        EXPECT_EQ(darwin.hwdec, c.software ? SOFTWARE_HWDEC : DEFAULT_HWDEC) << c.profile << describe(darwin);
        EXPECT_EQ(darwin.profile, c.number) << c.profile;
        EXPECT_EQ(darwin.reason, c.software ? std::optional<QString>("VIDEOTOOLBOX_UNSUPPORTED_H264_PROFILE")
                                            : std::nullopt)
            << c.profile;
        // This machine is no Mac: safe automatic decoding for every file.
        const HwdecPolicy here = video_hwdec_policy(&track, info.get());
        // With the system left out, the answer is the one for the host. The checks here and on the
        // profile therefore hold only off Darwin, where the profile is not reported at all.
        EXPECT_EQ(here.hwdec, "auto-safe") << describe(here);
        EXPECT_FALSE(here.profile);
        EXPECT_EQ(preferred_hwdec(&track, info.get(), "Linux"), "auto-safe");
    }
}

// Walks the decision without any media. A profile counts only when the system is exactly "Darwin",
// the codec is a known H.264 name and the profile yields a positive whole number; otherwise the
// result is "auto-safe" with no profile and no reason.
TEST(HwdecPolicyTable, CodecProfileAndSystem)
{
    struct Case {
        const char* system;
        std::optional<QString> codec;
        std::optional<QVariant> profile;
        QString hwdec;
        // The profile the policy reports back. It is empty when the profile was not looked at or
        // gave no positive number, so an accepted profile (100) can be told from an ignored one.
        std::optional<int> number;
        bool reason;
    };
    // Codec names are trimmed and compared without case, so " H264 " matches, but "h.264" and
    // "avc1.64001f" do not. The system name is case-sensitive: "darwin" gets the default. Profiles
    // may come as text or fractions: " 88 " gives 88 and 100.9 gives 100, while "high", 0 and -5
    // count as no profile.
    const Case cases[] = {
        {"Linux", "h264", 110, "auto-safe", {}, false},
        {"darwin", "h264", 110, "auto-safe", {}, false},
        {"Darwin", " H264 ", 110, "no", 110, true},
        {"Darwin", "AVC1", 100, "auto-safe", 100, false},
        {"Darwin", "avc", 77, "auto-safe", 77, false},
        {"Darwin", "hevc", 110, "auto-safe", {}, false},
        {"Darwin", "h.264", 110, "auto-safe", {}, false},
        {"Darwin", "avc1.64001f", 110, "auto-safe", {}, false},
        {"Darwin", std::nullopt, 110, "auto-safe", {}, false},
        {"Darwin", "h264", 578, "auto-safe", 578, false},
        {"Darwin", "h264", 2158, "no", 2158, true},
        {"Darwin", "h264", 122, "no", 122, true},
        {"Darwin", "h264", 244, "no", 244, true},
        {"Darwin", "h264", 44, "no", 44, true},
        {"Darwin", "h264", 0, "auto-safe", {}, false},
        {"Darwin", "h264", -5, "auto-safe", {}, false},
        {"Darwin", "h264", QString(" 88 "), "auto-safe", 88, false},
        {"Darwin", "h264", 100.9, "auto-safe", 100, false},
        {"Darwin", "h264", QString("high"), "auto-safe", {}, false},
    };
    for (const Case& c : cases) {
        const VideoTrackFields track{c.codec, c.profile};
        // Were this text read, the Darwin h264 rows with 0, -5 and "high" would turn into "no"
        // with 122. They thus also show that an unusable profile on the track does not fall back
        // to the text.
        const std::string text = "profile: 122,\n";  // never read: the track has its profile
        const HwdecPolicy p = video_hwdec_policy(&track, &text, c.system);
        EXPECT_EQ(p.hwdec, c.hwdec) << c.system << " " << describe(p);
        EXPECT_EQ(p.profile, c.number) << describe(p);
        EXPECT_EQ(p.reason.has_value(), c.reason) << describe(p);
        if (c.reason)
            EXPECT_EQ(*p.reason, "VIDEOTOOLBOX_UNSUPPORTED_H264_PROFILE");
    }
    // The cast gives the null pointer a type, so that the form taking hand-made fields is chosen.
    // No track at all must lead to the default mode, not to a crash.
    EXPECT_EQ(video_hwdec_policy(static_cast<const VideoTrackFields*>(nullptr), nullptr, "Darwin").hwdec, "auto-safe");
}

// The second source of the profile: when the track carries none, it is searched for in the text of
// the media record.
TEST(HwdecPolicyTable, ProfileFromTheRecordText)
{
    // The profile is absent here, not merely unusable; only absence sends the policy to the text.
    const VideoTrackFields track{QString("h264"), std::nullopt};
    struct Case {
        std::string text;
        QString hwdec;
        std::optional<int> number;
    };
    // The key must open a line, in either case, and the comma after the number may be missing. An
    // indented key or a negative number does not match. The first match wins: with 66 before 122
    // the result is 66 and "auto-safe", where taking the last would give "no".
    const Case cases[] = {
        {"codecName: h264,\nProfile: 122\nlevel: 30,\n", "no", 122},
        {"profile: 77,\n", "auto-safe", 77},
        {"profile: -77,\n", "auto-safe", {}},
        {"  profile: 122,\n", "auto-safe", {}},
        {"level: 30,\n", "auto-safe", {}},
        {"profile: 66,\nprofile: 122,\n", "auto-safe", 66},
    };
    for (const Case& c : cases) {
        const HwdecPolicy p = video_hwdec_policy(&track, &c.text, "Darwin");
        EXPECT_EQ(p.hwdec, c.hwdec) << c.text << describe(p);
        EXPECT_EQ(p.profile, c.number) << c.text;
    }
    // Text that is no UTF-8: read as nothing, never replaced.
    const std::string broken = "profile: 100,\nname: \xff\xfe,\n";
    // The readable first line says 100, which alone would keep hardware decoding. Bytes that break
    // UTF-8 anywhere spoil the whole text, so the policy falls back to software and gives a reason
    // of its own.
    const HwdecPolicy p = video_hwdec_policy(&track, &broken, "Darwin");
    EXPECT_EQ(p.hwdec, "no");
    EXPECT_FALSE(p.profile);
    EXPECT_EQ(p.reason, std::optional<QString>("SDK_PROFILE_TEXT_ENCODING_ERROR"));
    // The reading function throws on the same bytes; the policy above turns that failure into a
    // result, so its callers need not catch it.
    EXPECT_THROW(video_profile(&track, &broken), ProfileTextEncodingError);
    // Without the record nothing is read.
    EXPECT_EQ(video_hwdec_policy(&track, nullptr, "Darwin").hwdec, "auto-safe");
}

// Numbers are cut towards zero before the sign is tested: 5.9 gives 5, but 0.5 becomes 0 and is
// refused.
TEST(HwdecPolicyTable, PositiveWholeNumbers)
{
    EXPECT_EQ(_positive_int(5), 5);
    EXPECT_EQ(_positive_int(5.9), 5);
    EXPECT_EQ(_positive_int(QString(" +7 ")), 7);
    EXPECT_FALSE(_positive_int(0));
    EXPECT_FALSE(_positive_int(-3));
    EXPECT_FALSE(_positive_int(0.5));
    // Text must be a whole number after trimming. It is not cut as a double is, so "7.5" gives
    // nothing although 7.5 would give 7.
    EXPECT_FALSE(_positive_int(QString("7.5")));
    EXPECT_FALSE(_positive_int(QString("x")));
    EXPECT_FALSE(_positive_int(QVariant()));
    // Needs a check before the conversion, since casting NaN to int is undefined in C++.
    EXPECT_FALSE(_positive_int(std::numeric_limits<double>::quiet_NaN()));
}

// Follows the rotation from raw metadata to the player's filter: normalising to a quarter turn,
// finding what the decoder left undone, comparing the picture's orientation, and choosing the
// filter.
TEST(RotationGeometry, QuarterTurnsCorrectionsOrientationsAndFilters)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Angles are taken modulo 360 and snap to a quarter turn within one degree, ends included: 450
    // gives 90, 89 and 91 give 90, but 88.9 gives 0. Anything else, including text and non-finite
    // values, is 0. The tiny -1e-300 guards the wrap: adding 360 rounds to exactly 360, which must
    // still come out as 0.
    const std::pair<QVariant, int> normalized[] = {
        {90, 90},     {-90, 270},   {450, 90},    {-270, 90},  {720, 0},       {89, 90},
        {89.5, 90},   {91, 90},     {88.9, 0},    {179, 180},  {181, 180},     {269.0, 270},
        {359.5, 0},   {360, 0},     {45, 0},      {135, 0},    {1.0001, 0},    {QString("270"), 270},
        {QString(" 180 "), 180}, {QString("up"), 0}, {QVariant(), 0}, {nan, 0}, {inf, 0}, {-1e-300, 0},
    };
    for (const auto& [value, expected] : normalized)
        EXPECT_EQ(normalize_rotation(value), expected) << value.toString().toStdString();

    // Display rotation minus decoded rotation, modulo 360: 0 - 90 gives 270. Both sides are
    // normalised first, so a decoded 45 counts as 0 and leaves 90.
    const std::tuple<QVariant, QVariant, int> corrections[] = {
        {90, 0, 90}, {0, 90, 270}, {90, 90, 0}, {270, 90, 180}, {180, 270, 270}, {90, 45, 90},
    };
    for (const auto& [display, decoded, expected] : corrections)
        EXPECT_EQ(rotation_correction(display, decoded), expected);

    struct Orientation {
        QVariant dw, dh, ow, oh, rotation;
        bool matches;
    };
    // A rotation of 90 or 270 swaps the sides before the comparison, so 1920x1080 matches
    // 1080x1920 at 90 but not at 0. Sizes need not be equal: 1920x1080 matches 1280x720. A square
    // matches a square, not a wide picture. Zero, negative, infinite or unreadable sides never
    // match.
    const Orientation orientations[] = {
        {1920, 1080, 1080, 1920, 90, true},   {1920, 1080, 1080, 1920, 0, false},
        {1080, 1920, 1920, 1080, 0, false},   {1920, 1080, 1920, 1080, 270, false},
        {1080, 1080, 1080, 1080, 0, true},    {1080, 1080, 1920, 1080, 0, false},
        {1920, 1080, 1920, 1080, 45, true},   {0, 1080, 1920, 1080, 0, false},
        {1920, -1, 1920, 1080, 0, false},     {1920, 1080, inf, 1080, 0, false},
        {QString("1920"), QString("1080"), QString("1280"), QString("720"), 0, true},
        {1920, 1080, QString("wide"), 720, 0, false},
    };
    for (const Orientation& o : orientations)
        EXPECT_EQ(orientation_matches(o.dw, o.dh, o.ow, o.oh, o.rotation), o.matches)
            << o.dw.toString().toStdString() << "x" << o.dh.toString().toStdString() << " "
            << o.ow.toString().toStdString() << "x" << o.oh.toString().toStdString() << " r"
            << o.rotation.toString().toStdString();

    // The part after @ is a label in mpv's filter syntax, by which the filter can be addressed
    // later. Changing it affects whatever refers to the filter by that name.
    EXPECT_EQ(fallback_filter(90), "@sync-rotation:lavfi=[transpose=clock]");
    EXPECT_EQ(fallback_filter(-90), "@sync-rotation:lavfi=[transpose=cclock]");
    EXPECT_EQ(fallback_filter(270), "@sync-rotation:lavfi=[transpose=cclock]");
    // 180.6 lies within one degree of 180, so the angle is normalised here too. The half turn is
    // made of two flips instead of a transpose.
    EXPECT_EQ(fallback_filter(180.6), "@sync-rotation:lavfi=[hflip,vflip]");
    // No turn means no filter at all, an empty optional rather than an empty string.
    for (const QVariant& none : {QVariant(0), QVariant(45), QVariant(QString("up"))})
        EXPECT_FALSE(fallback_filter(none)) << none.toString().toStdString();
}
