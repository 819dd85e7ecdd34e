// The audio graph text, the load command and the rotation arithmetic.
#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

#include "common/track_options.h"
#include "player/audio_filters.h"
#include "player/mpv_commands.h"
#include "player/video_geometry.h"

namespace {

// A gain written as the bridge gives it: whole numbers keep no decimal point.
struct G {
    double value;
    bool whole = false;
};
// Shorthand for a whole gain, where plain braces build a real one: {{0.0}, I(0)} must come out as
// 0.0*c0+0*c1.
G I(double value)
{
    return {value, true};
}

// Builds the options of one track; a gain's place in the list is its channel number. {{0.5}, I(0)}
// gives the volumes 0.5 and 0 and puts channel 1 in whole_gains.
AudioTrackOption entry(std::initializer_list<G> gains, bool mute = false, bool solo = false)
{
    AudioTrackOption option;
    option.mute = mute;
    option.solo = solo;
    int channel = 0;
    for (const G& gain : gains) {
        option.channel_volumes.append(gain.value);
        // The volume list holds plain doubles, which cannot tell 0 from 0.0, so the channel number
        // is noted separately.
        if (gain.whole) {
            option.whole_gains.insert(channel);
        }
        ++channel;
    }
    return option;
}

// Tracks are looked up by the exact text of this path: the case keyed "/media/f.wav" finds nothing
// and gets an empty graph.
const QString F = QStringLiteral("/media/F.wav");
// A silenced track keeps its place with factors of zero, so the labels and the two inputs of amix
// stay as they are when both tracks sound.
const QString two_tracks_one_silent =
    "[aid1]pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1[a1]; [aid2]pan=stereo|c0=0*c0+0*c1|c1=0*c0+0*c1[a2];"
    "[a1] [a2] amix=inputs=2[ao];";
// Also the text expected when the whole file is silent: the muted flag then carries the silence
// and the gains stay in the graph.
const QString two_tracks_audible =
    "[aid1]pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1[a1]; [aid2]pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1[a2];"
    "[a1] [a2] amix=inputs=2[ao];";

}  // namespace

// Each case stores its tracks in fresh options and compares both results of make_audio_filter, the
// graph text and the muted flag. The name is printed on a mismatch, as the graphs look much alike.
TEST(AudioGraph, WorkedExamples)
{
    struct Case {
        const char* name;
        TrackOptions::AudioTracks tracks;
        // Without a value no track is left out; an empty list leaves none, and the graph is then
        // empty. The ids count from 1 in the order of the file's entries.
        std::optional<QList<int>> playable;
        QString graph;
        // True only when the file as a whole is silent, by mutes on all its tracks or by a solo
        // elsewhere. A file with one audible track stays false and has the others zeroed.
        bool muted;
    };
    const AudioTrackOption stereo = entry({{0.5}, {0.5}});
    // Ids {1, 3} of three mono tracks take the first and third entries, keep their numbers in the
    // labels a1 and a3, and mix two inputs. A single playable track writes straight to [ao]
    // without amix. A missing or negative gain counts as a whole 0.
    const std::vector<Case> cases = {
        {"one stereo track", {{F, {stereo}}}, QList<int>{1},
         "[aid1]pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1[ao];", false},
        {"one of two muted", {{F, {stereo, entry({{0.5}, {0.5}}, true)}}}, QList<int>{1, 2}, two_tracks_one_silent,
         false},
        {"ltc channel silent", {{F, {entry({{0.5}, I(0)})}}}, QList<int>{1},
         "[aid1]pan=stereo|c0=0.5*c0+0*c1|c1=0.5*c0+0*c1[ao];", false},
        {"panel gains", {{F, {entry({{1.0}, {0.33}, {0.5}, I(0)})}}}, QList<int>{1},
         "[aid1]pan=stereo|c0=1.0*c0+0.33*c1+0.5*c2+0*c3|c1=1.0*c0+0.33*c1+0.5*c2+0*c3[ao];", false},
        {"another file's solo", {{F, {stereo, stereo}}, {"/media/G.wav", {entry({{0.5}}, false, true)}}},
         QList<int>{1, 2}, two_tracks_audible, true},
        {"solo inside the file", {{F, {entry({{0.5}, {0.5}}, false, true), stereo}}}, QList<int>{1, 2},
         two_tracks_one_silent, false},
        {"every track muted", {{F, {entry({{0.5}, {0.5}}, true), entry({{0.5}, {0.5}}, true)}}}, QList<int>{1, 2},
         two_tracks_audible, true},
        {"one playable of two", {{F, {stereo, stereo}}}, QList<int>{2},
         "[aid2]pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1[ao];", false},
        {"three mono, second unplayable", {{F, {entry({{0.5}}), entry({{0.5}}), entry({{0.5}})}}}, QList<int>{1, 3},
         "[aid1]pan=stereo|c0=0.5*c0|c1=0.5*c0[a1]; [aid3]pan=stereo|c0=0.5*c0|c1=0.5*c0[a3];[a1] [a3] "
         "amix=inputs=2[ao];",
         false},
        {"no gains and a negative gain", {{F, {entry({}), entry({I(-1), {0.25}})}}}, std::nullopt,
         "[aid1]pan=stereo|c0=0*c0|c1=0*c0[a1]; [aid2]pan=stereo|c0=0*c0+0.25*c1|c1=0*c0+0.25*c1[a2];[a1] [a2] "
         "amix=inputs=2[ao];",
         false},
        {"no playable track", {{F, {stereo}}}, QList<int>{}, "", false},
        {"path spelled differently", {{"/media/f.wav", {stereo}}}, std::nullopt, "", false},
        {"real and whole zero", {{F, {entry({{0.0}, I(0)})}}}, std::nullopt,
         "[aid1]pan=stereo|c0=0.0*c0+0*c1|c1=0.0*c0+0*c1[ao];", false},
    };
    for (const Case& c : cases) {
        TrackOptions options;
        options.audio_tracks() = c.tracks;
        const auto [graph, muted] = make_audio_filter(F, &options, c.playable);
        EXPECT_EQ(graph, c.graph) << c.name;
        EXPECT_EQ(muted, c.muted) << c.name;
    }

    // Straight to the graph writer, another file's solo silences the first playable track.
    TrackOptions solo_elsewhere;
    solo_elsewhere.audio_tracks() = {{F, {stereo, stereo}}, {"/media/G.wav", {entry({{0.5}}, false, true)}}};
    // The same tracks gave the audible graph with muted set in the table above. The writer alone
    // has no flag to return, so the silence has to be in the text: one zeroed track, no second
    // track and no amix.
    EXPECT_EQ(make_lavfi_complex(F, &solo_elsewhere, QList<int>{1, 2}), "[aid1]pan=stereo|c0=0*c0|c1=0*c0[ao];");
    EXPECT_EQ(make_audio_filter(F, nullptr).first, "");
}

// Follows one file from audible to partly muted to fully muted. The text changes at the first step
// and returns to the audible one at the second, where the flag takes over.
TEST(AudioGraph, MutingTogglesTheGraphOnlyForPartOfAFile)
{
    TrackOptions options;
    options.audio_tracks() = {{F, {entry({{0.5}, {0.5}}), entry({{0.5}, {0.5}})}}};
    const auto audible = make_audio_filter(F, &options);
    // audio(F) gives access to the stored entries, so the change is seen by the next call with the
    // same options.
    options.audio(F)->first().mute = true;
    const auto one_muted = make_audio_filter(F, &options);
    options.audio(F)->last().mute = true;
    const auto all_muted = make_audio_filter(F, &options);
    EXPECT_EQ(audible, std::make_pair(two_tracks_audible, false));
    EXPECT_NE(one_muted.first, audible.first);
    EXPECT_EQ(all_muted, std::make_pair(two_tracks_audible, true));

    // A solo on a track that cannot be played still silences the others.
    TrackOptions hidden_solo;
    // The solo sits on the second track of F while only id 1 is playable, so it never shows in a
    // graph but still counts. It also mutes /g.wav, which has no solo of its own.
    hidden_solo.audio_tracks() = {{F, {entry({{0.5}}), entry({{0.5}}, false, true)}}, {"/g.wav", {entry({{0.5}})}}};
    EXPECT_TRUE(make_audio_filter(F, &hidden_solo, QList<int>{1}).second);
    EXPECT_TRUE(make_audio_filter("/g.wav", &hidden_solo).second);
}

TEST(AudioGraph, RealNumbersAndClassification)
{
    // Whole values keep ".0", and a third gets just the digits needed to read back the same
    // double. The table holds both sides of the small limit: 0.0001 stays plain while 0.00001
    // becomes 1e-05, with at least two exponent digits.
    const std::vector<std::pair<double, const char*>> reals = {
        {0.5, "0.5"},         {1.0, "1.0"},     {0.0, "0.0"},     {0.333, "0.333"}, {1.0 / 3, "0.3333333333333333"},
        {0.07, "0.07"},       {0.00001, "1e-05"}, {1e16, "1e+16"}, {0.0001, "0.0001"}, {4.0, "4.0"},
        {123.25, "123.25"},   {-2.5, "-2.5"},   {2.01, "2.01"},   {1.5e-7, "1.5e-07"},
    };
    for (const auto& [value, text] : reals) {
        EXPECT_EQ(real_text(value), text) << value;
    }

    std::vector<AudioTrack> records(3);
    records[0].trackNumber = 1;
    records[0].codecName = "pcm_s24le";
    records[0].channelCount = 2;
    // This record is given no codec name, which makes it unavailable; its number and channel count
    // are still reported.
    records[1].trackNumber = 2;
    records[1].channelCount = 8;
    // Without a usable number the place in the list counts, so the third record gets id 3. The
    // blanks around its codec name do not make it unavailable.
    records[2].trackNumber = 0;
    records[2].codecName = "  aac ";
    records[2].channelCount = 2;
    const AudioTrackClasses classes = classify_audio_tracks(records);
    EXPECT_EQ(classes.playable_ids, (QList<int>{1, 3}));
    EXPECT_EQ(classes.unavailable_tracks, (QList<UnavailableAudioTrack>{{2, "", 8}}));

    // The video entry is skipped but still takes a place: the audio entry with id "x" is second
    // and gets 2, the one without id is third and gets 3. An id of 2.7 is cut to 2, and a demuxer
    // channel count of 0 gives way to the 6 of audio-channels.
    const QVariantList track_list{
        QVariantMap{{"type", "video"}, {"id", 1}, {"codec", "h264"}},
        QVariantMap{{"type", "audio"}, {"id", "x"}, {"codec", ""}, {"demux-channel-count", 0}, {"audio-channels", 6}},
        QVariantMap{{"type", "audio"}, {"codec", "pcm"}},
        QVariantMap{{"type", "audio"}, {"id", 2.7}, {"codec", "pcm"}},
    };
    const AudioTrackClasses mapped = classify_audio_tracks(track_list);
    // The ids keep the order of the list and are not sorted.
    EXPECT_EQ(mapped.playable_ids, (QList<int>{3, 2}));
    EXPECT_EQ(mapped.unavailable_tracks, (QList<UnavailableAudioTrack>{{2, "", 6}}));
}

TEST(LoadCommand, LayoutProbeAndShapes)
{
    auto loadfile = [](QVariantList args) {
        QVariantList names;
        for (const QVariant& name : args) {
            names.append(QVariantMap{{"name", name}});
        }
        return QVariantMap{{"name", "loadfile"}, {"args", names}};
    };
    const QVariantMap other{{"name", "seek"}, {"args", QVariantList{}}};
    struct Case {
        QVariant list;
        // True when an index argument comes before the options, false when the options come
        // without one, and empty when the list does not settle it.
        std::optional<bool> supports;
    };
    // The first loadfile entry decides: one with only url and flags leaves the answer open even
    // though a second entry has options. Items that are not maps are passed over, both in the
    // command list and among the arguments.
    const Case cases[] = {
        {QVariantList{other, loadfile({"url", "flags", "index", "options"})}, true},
        {QVariantList{loadfile({"url", "flags", "options"})}, false},
        {QVariantList{}, std::nullopt},
        {QVariant(), std::nullopt},
        {QVariantList{loadfile({"url", "flags"}), loadfile({"url", "flags", "options"})}, std::nullopt},
        {QVariantList{"loadfile", other}, std::nullopt},
        {QVariantList{QVariantMap{{"name", "loadfile"}, {"args", QVariantList{QVariantMap{{"name", "url"}}, "x",
                                                                               QVariantMap{{"name", "flags"}},
                                                                               QVariantMap{{"name", "options"}}}}}},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadfile_supports_playlist_index(c.list), c.supports);
    }

    EXPECT_EQ(loadfile_command("/a.mov"), (QVariantList{"loadfile", "/a.mov"}));
    // The -1 fills the index place so that the options land in the fourth one. With the other
    // layout, as in the next call, the options follow "replace" directly.
    EXPECT_EQ(loadfile_command("/a.mov", 5.0, {{"lavfi-complex", ""}}, true),
              (QVariantList{"loadfile", "/a.mov", "replace", -1, QVariantMap{{"lavfi-complex", ""}, {"start", "5.0"}}}));
    // The start argument wins over a "start" among the options, even when it is 0.0, and option
    // values are sent as text: 3 becomes "3".
    EXPECT_EQ(loadfile_command("/a.mov", 0.0, {{"start", "9"}, {"n", 3}}, false),
              (QVariantList{"loadfile", "/a.mov", "replace", QVariantMap{{"n", "3"}, {"start", "0.0"}}}));
}

TEST(VideoGeometry, RotationArithmeticAndHwdec)
{
    // Values near a quarter turn snap to it, 270.9 to 270, while 271.2 is too far off and gives 0.
    // Full turns are taken out first, so 450 gives 90 and -90 gives 270. Text counts if it is a
    // number.
    const std::vector<std::pair<QVariant, int>> rotations = {
        {0, 0},     {90, 90},     {89.5, 90}, {-90, 270},   {45, 0},   {359.5, 0},   {450, 90},
        {"180", 180}, {"x", 0},   {QVariant(), 0}, {271.2, 0}, {270.9, 270},
    };
    for (const auto& [value, expected] : rotations) {
        EXPECT_EQ(normalize_rotation(value), expected) << value.toString().toStdString();
    }
    // The wanted rotation comes first and the decoded one is subtracted, modulo 360: 0 - 90 = -90,
    // which is 270.
    EXPECT_EQ(rotation_correction(0, 90), 270);
    EXPECT_EQ(rotation_correction(270, 90), 180);
    EXPECT_EQ(rotation_correction(90, 0), 90);

    // A quarter turn swaps the sides, so 1920x1080 turned by 90 is the portrait 1080x1920. A
    // square matches neither shape, and a zero or unreadable size never matches.
    EXPECT_TRUE(orientation_matches(1080, 1920, 1920, 1080, 90));
    EXPECT_FALSE(orientation_matches(1080, 1920, 1920, 1080, 0));
    EXPECT_FALSE(orientation_matches(1920, 1080, 1080, 1080, 0));
    EXPECT_FALSE(orientation_matches(1920, 1080, 0, 1080, 0));
    EXPECT_FALSE(orientation_matches(1920, 1080, "w", 1080, 0));

    // The label in front of the filter lets the lane remove it by name later. A negative angle is
    // brought into range first, and 0 needs no filter at all.
    EXPECT_EQ(fallback_filter(90), "@sync-rotation:lavfi=[transpose=clock]");
    EXPECT_EQ(fallback_filter(180), "@sync-rotation:lavfi=[hflip,vflip]");
    EXPECT_EQ(fallback_filter(-90), "@sync-rotation:lavfi=[transpose=cclock]");
    EXPECT_EQ(fallback_filter(0), std::nullopt);

    VideoTrack h264;
    // Capitals and blanks must not hide the codec: the profile rule below still has to apply to
    // this name.
    h264.codecName = " H264 ";
    h264.profile = 100;
    EXPECT_EQ(video_hwdec_policy(&h264, "Darwin").hwdec, "auto-safe");
    EXPECT_EQ(video_hwdec_policy(&h264, "Darwin").profile, 100);
    h264.profile = 110;
    const HwdecPolicy high10 = video_hwdec_policy(&h264, "Darwin");
    EXPECT_EQ(high10.hwdec, "no");
    EXPECT_EQ(high10.reason, "VIDEOTOOLBOX_UNSUPPORTED_H264_PROFILE");
    // 66 | 512 is 578: the extra bit must not make the profile count as an unsupported one.
    h264.profile = 66 | 512;
    EXPECT_EQ(video_hwdec_policy(&h264, "Darwin").hwdec, "auto-safe");
    // The profile that turned hardware decoding off on Darwin leaves it on here, so the rule
    // depends on the platform as well as the profile.
    h264.profile = 110;
    EXPECT_EQ(video_hwdec_policy(&h264, "Linux").hwdec, "auto-safe");
    EXPECT_EQ(video_hwdec_policy(nullptr, "Darwin").hwdec, "auto-safe");
}
