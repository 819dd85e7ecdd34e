/*
 * Feeds FFmpeg tag dictionaries to the metadata readers and checks which MediaFileInfo fields they
 * fill. getFFmpegMateData takes the container's tags and getMatedata those of one stream,
 * returning them as a map as well. Both work on a record that may already hold values, so many
 * cases preset a field to show whether a tag replaces it or only fills a gap. The order of calls
 * matters: stream tags and audio tracks go in before the container tags, as the test with a
 * generated movie does.
 */
#include "MediaFileDecoder/ffmpeg/ffmpegMetadata.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "support/testSupport.h"

namespace {

using keelwork_test::TempDir;

// Tags in the order given (FFmpeg dictionaries keep insertion order).
class Tags {
public:
    // av_dict_set copies key and value when the flags are 0, so the strings needn't outlive this
    // call. As a temporary argument, the object keeps its dictionary alive until the tested call
    // has returned.
    Tags(std::initializer_list<std::pair<const char*, const char*>> tags) {
        for (const auto& [key, value] : tags) av_dict_set(&dict_, key, value, 0);
    }
    ~Tags() { av_dict_free(&dict_); }
    const AVDictionary* get() const { return dict_; }

private:
    // Has to start as null, because the first av_dict_set allocates the dictionary; with no tags
    // get() returns null.
    AVDictionary* dict_ = nullptr;
};

// The sample rate is what matters here: a time reference counts samples and can't be checked
// against a day's length without it.
void addAudioTrack(MediaFileInfo& info, int32_t sampleRate) {
    AudioTrack track;
    track.sampleRate = sampleRate;
    info.audioTracks.push_back(track);
}

TEST(ContainerTags, CommentLines) {
    struct Case {
        bool wave;
        const char* comment;
        float fps;
        bool isDF;
    };
    // A rate of 0 means that none was taken from the comment. The letter before the key varies,
    // the flag may be in either case and follow with or without a dash, and spaces or a trailing
    // carriage return are ignored.
    const Case cases[] = {
        {true, "sSPEED=025.00-ND", 0.0f, false},  // the BWF reader owns the rate in WAVE files
        {false, "sSPEED=025.00-ND", 25.0f, false},
        {false, "sSPEED=029.97-DF", 29.97f, true},
        {false, "sSPEED=029.97-NDF", 29.97f, false},  // only DF means drop frame
        {false, "aSPEED=030.00-nd\r", 30.0f, false},
        {false, "sSPEED=025.00", 0.0f, false},  // no flag: not a speed line
        {false, "zSPEED=29.97DF", 29.97f, true},
        {false, "dFRAMERATE= 24 ", 24.0f, false},
    };
    for (const auto& c : cases) {
        MediaFileInfo info;
        // Must be set before the call, as it decides whether the speed line is used at all.
        info.timeCode.bwf.isWave = c.wave;
        getFFmpegMateData(Tags({{"comment", c.comment}}).get(), info);
        EXPECT_NEAR(info.timeCode.fileTcFPS, c.fps, 0.001) << c.comment;
        EXPECT_EQ(info.timeCode.isDF, c.isDF) << c.comment;
        // The raw text is kept under its key even if nothing could be read from it.
        EXPECT_EQ(info.mateData.at("comment"), c.comment);
    }

    MediaFileInfo info;
    // With 25 already known, the line for 029.97-DF changes neither the rate nor the drop-frame
    // flag. The other lines of the same comment are still read: "$12345678" followed by a carriage
    // return is stored as 12345678.
    info.timeCode.fileTcFPS = 25.0f;
    getFFmpegMateData(Tags({{"comment", "sSPEED=029.97-DF\nuBITS=$12345678\r\nsTAKE=3\nsSCENE=12A\n"
                                        "sTAPE=R1\nno equals here\nsPEED=1"}})
                          .get(),
                      info);
    EXPECT_EQ(info.timeCode.fileTcFPS, 25.0f);  // a known rate is not replaced
    EXPECT_FALSE(info.timeCode.isDF);
    EXPECT_EQ(info.timeCode.fileUbits, "12345678");
    EXPECT_EQ(info.take, "3");
    EXPECT_EQ(info.scene, "12A");
    EXPECT_EQ(info.reelOrTape, "R1");

    MediaFileInfo empty;
    // The preset "x" shows that an empty uBITS value overwrites the field instead of being
    // skipped.
    empty.timeCode.fileUbits = "x";
    getFFmpegMateData(Tags({{"comment", "uBITS="}}).get(), empty);
    EXPECT_EQ(empty.timeCode.fileUbits, "");
}

TEST(ContainerTags, DeviceText) {
    struct Case {
        const char* value;
        const char* manufacturer;
        const char* model;
        const char* serial;
    };
    // The part before the colon is the manufacturer, then come the model and an optional serial
    // number. Without a colon nothing is split, so "Canon C70" goes into the model as a whole.
    const Case cases[] = {
        {"Sony: FX6 123456", "Sony", "FX6", "123456"},
        {"Sony: FX6", "Sony", "FX6", ""},
        {"Canon C70", "", "Canon C70", ""},
    };
    for (const auto& c : cases) {
        MediaFileInfo info;
        getFFmpegMateData(Tags({{"encoded_by", c.value}}).get(), info);
        EXPECT_EQ(info.manufacturer, c.manufacturer) << c.value;
        EXPECT_EQ(info.modelName, c.model) << c.value;
        EXPECT_EQ(info.serialNumber, c.serial) << c.value;
    }
    // Each field is guarded on its own: known manufacturer and model stay, while the empty serial
    // number is still filled from the same text.
    MediaFileInfo set;
    set.manufacturer = "ARRI";
    set.modelName = "Alexa";
    getFFmpegMateData(Tags({{"encoded_by", "Sony: FX6 123456"}}).get(), set);
    EXPECT_EQ(set.manufacturer, "ARRI");
    EXPECT_EQ(set.modelName, "Alexa");
    EXPECT_EQ(set.serialNumber, "123456");
}

TEST(ContainerTags, TimeReferenceWithinOneDayOnly) {
    // 48000 * 86400 = 4147200000 samples, too many for a signed 32-bit integer, hence the LL
    // suffix.
    const int64_t day = 48000LL * 86400;
    struct Case {
        std::string value;
        int64_t expected;
    };
    // -1 stands for no time reference and 0 is a valid one. At 48000 Hz, 172800000 samples are
    // 3600 seconds, or one hour after midnight. The last value doesn't fit into 64 bits and must
    // be rejected, not wrapped.
    const Case cases[] = {
        {"172800000", 172800000},
        {"0", 0},
        {std::to_string(day - 1), day - 1},
        {std::to_string(day), -1},  // beyond one day: untimed, not midnight
        {"-5", -1},
        {"garbage", -1},
        {"99999999999999999999999", -1},
    };
    for (const auto& c : cases) {
        MediaFileInfo info;
        addAudioTrack(info, 48000);
        getFFmpegMateData(Tags({{"time_reference", c.value.c_str()}}).get(), info);
        EXPECT_EQ(info.timeCode.timeReference, c.expected) << c.value;
    }
    MediaFileInfo wave;
    // In WAVE files the tag is ignored, even though 5 would be within the day.
    wave.timeCode.bwf.isWave = true;
    addAudioTrack(wave, 48000);
    getFFmpegMateData(Tags({{"time_reference", "5"}}).get(), wave);
    EXPECT_EQ(wave.timeCode.timeReference, -1);
    // Without an audio track there is no sample rate, so the same value is left unused.
    MediaFileInfo silent;
    getFFmpegMateData(Tags({{"time_reference", "5"}}).get(), silent);
    EXPECT_EQ(silent.timeCode.timeReference, -1);
}

TEST(ContainerTags, RecordingDateKeepsAParsableDate) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> tags;
        const char* expected;
    };
    // The first date found is kept until a later tag brings one that parses. "2023" alone doesn't
    // count as parsable, so it never displaces a full date; between two full dates the later tag
    // wins, and between two unreadable ones the first stays.
    const Case cases[] = {
        {{{"date", "2023"}, {"creation_time", "2023-05-01T12:34:56.000000Z"}}, "2023-05-01T12:34:56.000000Z"},
        {{{"creation_time", "2023-05-01T12:34:56.000000Z"}, {"date", "2023"}}, "2023-05-01T12:34:56.000000Z"},
        {{{"date", "2023-05-01"}, {"creation_time", "2023-05-02T10:00:00Z"}}, "2023-05-02T10:00:00Z"},
        {{{"creation_time", "junk"}, {"date", "2023-05-01"}}, "2023-05-01"},
        {{{"date", "one"}, {"creation_time", "two"}}, "one"},
        {{{"creation_time", "2023-05-01T12:34:56Z"}, {"modification_date", "2024-01-01"}}, "2024-01-01"},
    };
    for (const auto& c : cases) {
        // Filled by hand because the tags come from a vector, and used for two records before it
        // is freed. The checks in between are EXPECTs, which don't leave the loop early.
        AVDictionary* dict = nullptr;
        for (const auto& [key, value] : c.tags) av_dict_set(&dict, key, value, 0);
        MediaFileInfo info;
        getFFmpegMateData(dict, info);
        EXPECT_EQ(info.originalCreationDate, c.expected) << c.tags.front().second;

        MediaFileInfo exif;
        // A date marked as coming from Exif is final, so none of the tag lists may replace it.
        exif.isExifOriginalDate = true;
        exif.originalCreationDate = "2020-01-01 00:00:00";
        getFFmpegMateData(dict, exif);
        EXPECT_EQ(exif.originalCreationDate, "2020-01-01 00:00:00");
        av_dict_free(&dict);
    }
}

TEST(ContainerTags, TimecodeTakeAndRate) {
    MediaFileInfo info;
    info.timeCode.fileTC = "02:00:00:00";
    getFFmpegMateData(Tags({{"timecode", "03:00:00:00"}, {"title", "SC=12 TK=3"}, {"album", "FR=29.97DF"},
                            {"originator_reference", "UID1"}, {"com.arri.camera.ReelName", "A001"}})
                          .get(),
                      info);
    EXPECT_EQ(info.timeCode.fileTC, "02:00:00:00");  // the container timecode only fills a gap
    EXPECT_EQ(info.take, "3");
    EXPECT_NEAR(info.timeCode.fileTcFPS, 29.97, 0.001);
    EXPECT_TRUE(info.timeCode.isDF);
    EXPECT_EQ(info.fileUID, "UID1");
    EXPECT_EQ(info.reelOrTape, "A001");

    // Unlike the timecode tag, TC= in the artist replaces a timecode already set. The take "3" is
    // left over from the first call, since "SC=12=TK=3" isn't readable as a take.
    getFFmpegMateData(Tags({{"artist", "TC=01:00:00:00"}, {"title", "SC=12=TK=3"}}).get(), info);
    EXPECT_EQ(info.timeCode.fileTC, "01:00:00:00");
    EXPECT_EQ(info.take, "3");

    // A fresh record proves that point: with the same malformed title the take stays empty.
    MediaFileInfo empty;
    getFFmpegMateData(Tags({{"timecode", "03:00:00:00"}, {"title", "SC=12=TK=4"}}).get(), empty);
    EXPECT_EQ(empty.timeCode.fileTC, "03:00:00:00");
    EXPECT_EQ(empty.take, "");
    // A null dictionary, FFmpeg's form of having no tags, must be accepted.
    getFFmpegMateData(nullptr, empty);
}

TEST(StreamTags, LastStreamTimecodeWins) {
    MediaFileInfo info;
    auto first = getMatedata(Tags({{"timecode", "01:00:00:00"}, {"language", "eng"}}).get(), info);
    EXPECT_EQ(first.at("language"), "eng");
    // For stream tags a later timecode replaces an earlier one, whereas the container's timecode
    // tag only fills a gap.
    getMatedata(Tags({{"timecode", "02:00:00:00"}}).get(), info);
    EXPECT_EQ(info.timeCode.fileTC, "02:00:00:00");
    getMatedata(Tags({{"artist", "TC=03:00:00:00"}}).get(), info);
    EXPECT_EQ(info.timeCode.fileTC, "03:00:00:00");
    // An artist without TC= is an ordinary name and leaves the timecode alone.
    getMatedata(Tags({{"artist", "Somebody"}}).get(), info);
    EXPECT_EQ(info.timeCode.fileTC, "03:00:00:00");
}

// The tags as FFmpeg reads them back from a real file.
TEST(ContainerTags, RealMovieTags) {
    TempDir dir;
    const auto movie = dir / "tagged.mov";
    // use_metadata_tags makes the MOV muxer write keys it would otherwise drop, such as
    // time_reference. The comment names 29.97 while the video runs at 25, so the rate checked
    // below can only come from the tag.
    ASSERT_TRUE(keelwork_test::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=d=0.2:s=32x24:r=25", "-f", "lavfi", "-i", "sine=d=0.2:sample_rate=48000",
         "-timecode", "10:00:00:00", "-movflags", "use_metadata_tags", "-metadata", "encoded_by=Sony: FX6 77",
         "-metadata", "comment=sSPEED=029.97-NDF\nsSCENE=7", "-metadata", "time_reference=172800000",
         "-metadata", "creation_time=2023-05-01T12:34:56Z", "-c:a", "pcm_s16le", movie.string()}));

    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(avformat_open_input(&ctx, movie.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    MediaFileInfo info;
    // Streams come first because the container's time_reference needs the sample rate of an audio
    // track; in the reverse order it would stay at -1.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        auto tags = getMatedata(ctx->streams[i]->metadata, info);
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            AudioTrack track;
            track.sampleRate = ctx->streams[i]->codecpar->sample_rate;
            track.mateData = tags;
            info.audioTracks.push_back(track);
        }
    }
    getFFmpegMateData(ctx->metadata, info);
    // Frees the context with its dictionaries, so the checks below also require the record to hold
    // its own copies of the text.
    avformat_close_input(&ctx);

    EXPECT_EQ(info.timeCode.fileTC, "10:00:00:00");
    EXPECT_EQ(info.manufacturer, "Sony");
    EXPECT_EQ(info.serialNumber, "77");
    EXPECT_NEAR(info.timeCode.fileTcFPS, 29.97, 0.001);
    EXPECT_FALSE(info.timeCode.isDF);
    EXPECT_EQ(info.scene, "7");
    EXPECT_EQ(info.timeCode.timeReference, 172800000);
    EXPECT_EQ(info.mateData.at("time_reference"), "172800000");
    EXPECT_FALSE(info.originalCreationDate.empty());
}

TEST(MetadataText, FractionAndBits) {
    // 30000 / 1001 gives 29.97003. A missing slash, another separator or a zero denominator yields
    // 0 instead of a division by zero.
    const std::vector<std::pair<std::string, float>> fractions = {
        {"30000/1001", 29.97003f}, {"25 / 1", 25.0f}, {"25", 0.0f}, {"25/0", 0.0f}, {"25:1", 0.0f}, {"", 0.0f}};
    for (const auto& [text, value] : fractions) EXPECT_FLOAT_EQ(fractionStringToFloat(text), value) << text;

    // The first character is the lowest bit: "01" is 2 and "1001" is 1 + 8 = 9. A letter adds
    // nothing but keeps its place, so "x1" is 2 as well, and forty ones end as -1, which is all 32
    // bits set.
    const std::vector<std::pair<std::string, int32_t>> bits = {
        {"", 0}, {"1", 1}, {"01", 2}, {"1001", 9}, {"x1", 2}, {"2", 2}, {std::string(40, '1'), -1}};
    for (const auto& [text, value] : bits) EXPECT_EQ(calculateValue(text), value) << text;
}

}  // namespace
