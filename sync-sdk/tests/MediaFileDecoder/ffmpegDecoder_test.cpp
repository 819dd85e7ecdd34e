/*
 * Probes sample media files and checks the filled MediaFileInfo against ffprobe's JSON, fixed
 * values and single pixels of the thumbnail. Most tests go through probe(), which hands back a
 * result code together with the record; the ones that need other arguments or the decoder's own
 * state build an FfmpegDecoder and call getMediaFileInfo themselves. A result of 0 is asserted
 * before the record is read. The log is shared between tests, so a test that searches it calls
 * clearLog first and loggedLines after the probe. The thumbnail tests rely on a 360 by 200 canvas
 * of four bytes per pixel.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <thread>

#include "probeTestSupport.h"

namespace {

using probe_test::mediaFile;
using probe_test::probe;

// ffprobe writes durations as JSON strings, so "1.000000" has to become 1.0 before it can be
// compared. from_chars ignores the locale, and text that doesn't parse leaves the result at 0.
double number(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// FFmpeg names some codecs after their decoder, which ffprobe does not.
std::string decoderNameOf(const std::string& ffprobeCodec) { return ffprobeCodec == "mp3" ? "mp3float" : ffprobeCodec; }

// The record agrees with ffprobe on codec, sizes, channels, sample rate and duration.
TEST(FfmpegProbeTest, RecordAgreesWithFfprobe) {
    // An ASSERT that fails inside this loop ends the whole test, so the files after the failing
    // one are not checked; SCOPED_TRACE puts the file name into the failure message.
    for (const char* name : {"tc25.mov", "tc2997.mov", "rotate90.mp4", "mono8.mxf", "bext.wav", "cover.mp3",
                             "ixml.wav"}) {
        SCOPED_TRACE(name);
        const auto file = mediaFile(name);
        const auto probed = probe(file);
        ASSERT_EQ(probed.result, 0);
        const MediaFileInfo& info = *probed.info;
        const auto facts = probe_test::ffprobeJson(file);

        EXPECT_NEAR(info.fileDuration, number(facts["format"]["duration"].get<std::string>()), 0.05);
        std::vector<nlohmann::json> videos, audios;
        for (const auto& stream : facts["streams"]) {
            if (stream["codec_type"] == "video") videos.push_back(stream);
            if (stream["codec_type"] == "audio") audios.push_back(stream);
        }
        // A single video stream is enough to make a Movie, which is why cover.mp3 with its
        // embedded picture lands on that side here.
        EXPECT_EQ(info.fileType, videos.empty() ? MediaFileType::Audio : MediaFileType::Movie);
        // At most one video track is expected however many streams ffprobe lists. This has to be
        // an ASSERT, because front() below is undefined on an empty vector.
        ASSERT_EQ(info.videoTracks.size(), videos.empty() ? 0u : 1u);
        if (!videos.empty()) {
            const VideoTrack& video = info.videoTracks.front();
            EXPECT_EQ(video.codecName, decoderNameOf(videos[0]["codec_name"]));
            EXPECT_EQ(video.videoWidth, videos[0]["width"].get<int>());
            EXPECT_EQ(video.videoHeight, videos[0]["height"].get<int>());
            EXPECT_EQ(info.imageWidth, 360);
            // The buffer holds the whole canvas without row padding: 360 * 200 * 4 = 288000 bytes.
            EXPECT_EQ(info.imageData.size(), 360u * 200u * 4u);
        }
        ASSERT_EQ(info.audioTracks.size(), audios.size());
        for (size_t i = 0; i < audios.size(); ++i) {
            const AudioTrack& audio = info.audioTracks[i];
            EXPECT_EQ(audio.codecName, decoderNameOf(audios[i]["codec_name"]));
            EXPECT_EQ(audio.channelCount, audios[i]["channels"].get<int>());
            // ffprobe gives the sample rate as a string but the channel count as a number, so here
            // the record's value is turned into text.
            EXPECT_EQ(std::to_string(audio.sampleRate), audios[i]["sample_rate"].get<std::string>());
            // Track numbers start at 1 and count audio streams alone, so the first audio track is
            // 1 even when a video stream comes before it.
            EXPECT_EQ(audio.trackNumber, static_cast<int16_t>(i + 1));
        }
    }
}

TEST(FfmpegProbeTest, MovieStreamsAndTimecodeTrack) {
    const auto probed = probe(mediaFile("tc25.mov"));
    ASSERT_EQ(probed.result, 0);
    const MediaFileInfo& info = *probed.info;
    EXPECT_EQ(info.fileContainerType, "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_FLOAT_EQ(info.frameRate, 25.0f);
    EXPECT_TRUE(info.hasTimecodeTrack);
    ASSERT_TRUE(info.exactVideoDuration.has_value());
    // Compared for equality, without the 0.05 second tolerance that the fileDuration check against
    // ffprobe allows.
    EXPECT_EQ(*info.exactVideoDuration, sync_timecode::Time(1, 1));
    EXPECT_EQ(info.videoTracks.front().fourCC, "avc1");
    EXPECT_EQ(info.audioTracks.front().bitDepth, 16) << "AAC without bits per sample counts as 16 bit";
    EXPECT_EQ(info.audioTracks.front().sourceTrackID, 2) << "counted after the video track";
    EXPECT_EQ(info.file, "tc25.mov");
    EXPECT_GT(info.fileSize, 0u);
}

TEST(FfmpegProbeTest, MxfAudioTracksFollowTheImportType) {
    // The file has eight mono streams, so All and OneToEight both yield 8 tracks, while OneTwo and
    // OneToFour cut the list to 2 and 4.
    const struct {
        MXFImportAudioType type;
        size_t tracks;
    } cases[] = {
        {MXFImportAudioType::All, 8},
        {MXFImportAudioType::OneTwo, 2},
        {MXFImportAudioType::OneToFour, 4},
        {MXFImportAudioType::OneToEight, 8},
    };
    for (const auto& c : cases) {
        FfmpegDecoder decoder(mediaFile("mono8.mxf").c_str());
        auto info = std::make_shared<MediaFileInfo>();
        ASSERT_EQ(decoder.getMediaFileInfo(info, 360, 200, false, c.type), 0);
        EXPECT_EQ(info->audioTracks.size(), c.tracks);
        // The import type shortens the list in the record, not the decoder's own list of streams.
        EXPECT_EQ(decoder.audioStreams().size(), 8u) << "the decoder still knows every audio stream";
        for (const auto& track : info->audioTracks) {
            EXPECT_EQ(track.channelCount, 1);
            EXPECT_EQ(track.bitDepth, 16);
        }
    }
    // The limit is for MXF only.
    FfmpegDecoder decoder(mediaFile("bext.wav").c_str());
    auto info = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(decoder.getMediaFileInfo(info, 360, 200, false, MXFImportAudioType::OneTwo), 0);
    EXPECT_EQ(info->audioTracks.size(), 1u);
}

TEST(FfmpegProbeTest, AudioFiles) {
    {
        const auto probed = probe(mediaFile("bext.wav"));
        ASSERT_EQ(probed.result, 0);
        EXPECT_EQ(probed.info->fileType, MediaFileType::Audio);
        EXPECT_TRUE(probed.info->timeCode.bwf.isWave);
        EXPECT_EQ(probed.info->timeCode.bwf.timeReference, 172800000u);
        EXPECT_EQ(probed.info->audioTracks.front().bitDepth, 24);
        // Without a video stream there is no thumbnail: the buffer stays empty and the width 0,
        // although the probe itself succeeds.
        EXPECT_TRUE(probed.info->imageData.empty());
        EXPECT_EQ(probed.info->imageWidth, 0);
    }
    {
        const auto probed = probe(mediaFile("ixml.wav"));
        ASSERT_EQ(probed.result, 0);
        EXPECT_NE(probed.info->xmlMateData.find("<SCENE>12A</SCENE>"), std::string::npos) << probed.info->xmlMateData;
    }
    {
        // An embedded cover picture is a video stream: the file counts as a movie.
        const auto probed = probe(mediaFile("cover.mp3"));
        ASSERT_EQ(probed.result, 0);
        EXPECT_EQ(probed.info->fileType, MediaFileType::Movie);
        EXPECT_EQ(probed.info->videoTracks.front().codecName, "png");
        EXPECT_EQ(probed.info->audioTracks.front().codecName, "mp3float");
        EXPECT_EQ(probed.info->audioTracks.front().bitDepth, 16);
    }
}

TEST(FfmpegProbeTest, OnlyTheFirstOfTwoVideoStreamsBecomesATrack) {
    FfmpegDecoder decoder(mediaFile("twovideo.mov").c_str());
    auto info = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(decoder.getMediaFileInfo(info, 360, 200, false, MXFImportAudioType::All), 0);
    ASSERT_EQ(info->videoTracks.size(), 1u);
    EXPECT_EQ(info->videoTracks.front().videoWidth, 320);
    // One track in the record would fit either stream; the width above and the decoder's stream
    // number here pin down which one was taken.
    EXPECT_EQ(decoder.videoStream(), 1);
}

TEST(FfmpegProbeTest, DisplayRotation) {
    // displayRotation is clockwise and lies in 0 to 359, so a tag of -90 becomes 360 - 90 = 270.
    // The fraction in 90.6 is dropped to give 90. A number that is no quarter turn, such as 45,
    // falls back to 0 with a warning, whereas text that is no number falls back to 0 silently.
    const struct {
        const char* file;
        int32_t rotation;
        // Only whether this is null matters below; the log is searched for a literal, not for this
        // text.
        const char* warning;
    } cases[] = {
        {"small.mp4", 0, nullptr},
        {"rotate90.mp4", 270, nullptr},  // matrix turns 90 degrees counter-clockwise
        {"halves_cw90.mp4", 90, nullptr},
        {"rotate_tag_90.mkv", 90, nullptr},
        {"rotate_tag_-90.mkv", 270, nullptr},
        {"rotate_tag_90.6.mkv", 90, nullptr},
        {"rotate_tag_45.mkv", 0, "VIDEO_ROTATE_TAG_INVALID"},
        {"rotate_tag_abc.mkv", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = mediaFile(c.file);
        // Without this, a warning logged for an earlier case would still be found when a later
        // case expects none.
        probe_test::clearLog();
        const auto probed = probe(file);
        ASSERT_EQ(probed.result, 0);
        const VideoTrack& video = probed.info->videoTracks.at(0);
        EXPECT_EQ(video.displayRotation, c.rotation);
        const bool turned = c.rotation == 90 || c.rotation == 270;
        // The coded size stays as stored and only the display size swaps, at 90 and 270 degrees.
        EXPECT_EQ(video.displayWidth, turned ? video.videoHeight : video.videoWidth);
        EXPECT_EQ(video.displayHeight, turned ? video.videoWidth : video.videoHeight);
        const std::string log = probe_test::loggedLines();
        // The orientation line is expected for each case, including those with rotation 0.
        EXPECT_NE(log.find("VIDEO_ORIENTATION path: " + file.string()), std::string::npos) << log;
        // Comparing the two conditions checks both directions: the warning must appear where one
        // is listed and must be absent elsewhere.
        EXPECT_EQ(log.find("VIDEO_ROTATE_TAG_INVALID") != std::string::npos, c.warning != nullptr) << log;
        if (file.extension() != ".mp4") {
            continue;  // Matroska holds no display matrix
        }
        const auto facts = probe_test::ffprobeJson(file);
        // The empty array is the default for a stream without side data, in which case the loop
        // runs zero times and checks nothing.
        for (const auto& sideData : facts["streams"][0].value("side_data_list", nlohmann::json::array())) {
            if (sideData.contains("rotation")) {  // ffprobe reports the matrix counter-clockwise
                // Turns counter-clockwise into clockwise: 90 gives 270, -90 gives 450 % 360 = 90,
                // and 0 gives 360 % 360 = 0.
                EXPECT_EQ((360 - sideData["rotation"].get<int>()) % 360, c.rotation);
            }
        }
    }
}

TEST(FfmpegThumbnailTest, PictureIsFittedCentredAndOpaque) {
    const auto probed = probe(mediaFile("halves.mp4"));
    ASSERT_EQ(probed.result, 0);
    const MediaFileInfo& info = *probed.info;
    ASSERT_EQ(info.imageWidth, 360);
    ASSERT_EQ(info.imageHeight, 200);
    ASSERT_EQ(info.imageData.size(), 360u * 200u * 4u);
    // The spare 360 - 356 = 4 columns are split evenly, so the picture covers columns 2 to 357 and
    // these four must be opaque black.
    for (int x : {0, 1, 358, 359}) {  // 356 columns of picture start at column 2
        const auto p = probe_test::pixelAt(info, x, 100);
        EXPECT_EQ(std::tie(p.b, p.g, p.r, p.a), std::make_tuple(0, 0, 0, 255)) << "column " << x;
    }
    // The source is red above and blue below. The limits of 200 and 60 leave room for colour
    // shifts from lossy coding and scaling.
    const auto top = probe_test::pixelAt(info, 180, 20);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 60);
    EXPECT_EQ(top.a, 255);
    const auto bottom = probe_test::pixelAt(info, 180, 180);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 60);
    // Columns 2 and 357 are the outermost of the picture, so a shift of one column or a narrower
    // picture would fail here.
    EXPECT_GT(probe_test::pixelAt(info, 2, 20).r, 200);
    EXPECT_GT(probe_test::pixelAt(info, 357, 180).b, 200);
}

TEST(FfmpegThumbnailTest, QuarterTurnClockwisePutsTheTopOnTheRight) {
    const auto probed = probe(mediaFile("halves_cw90.mp4"));
    ASSERT_EQ(probed.result, 0);
    const MediaFileInfo& info = *probed.info;
    ASSERT_EQ(info.imageData.size(), 360u * 200u * 4u);
    // The turned picture is 113 wide at column 123.
    EXPECT_EQ(probe_test::pixelAt(info, 122, 100).b + probe_test::pixelAt(info, 122, 100).r, 0);
    // 123 + 113 = 236 is the first black column on the right, and 235 is the last one of the
    // picture.
    EXPECT_EQ(probe_test::pixelAt(info, 236, 100).b + probe_test::pixelAt(info, 236, 100).r, 0);
    const auto left = probe_test::pixelAt(info, 130, 100);
    const auto right = probe_test::pixelAt(info, 229, 100);
    EXPECT_GT(left.b, 200) << "bottom (blue) of the picture on the left";
    EXPECT_GT(right.r, 200) << "top (red) of the picture on the right";
    // Rows 0 and 199 must already show colour, so the turned picture fills the full height and the
    // black bars are at the sides only.
    EXPECT_GT(probe_test::pixelAt(info, 123, 0).b, 200);
    EXPECT_GT(probe_test::pixelAt(info, 235, 199).r, 200);
}

TEST(FfmpegThumbnailTest, SingleKeyFrameIsUsed) {
    probe_test::clearLog();
    const auto probed = probe(mediaFile("onekey.mp4"));
    ASSERT_EQ(probed.result, 0);
    EXPECT_EQ(probed.info->imageData.size(), 360u * 200u * 4u);
    // The record looks the same whichever frame was used, so the log line is what proves that the
    // fallback ran.
    EXPECT_NE(probe_test::loggedLines().find("not found second key frame, use first key frame"), std::string::npos);
}

TEST(FfmpegThumbnailTest, EmptyCanvasFailsEveryConversion) {
    probe_test::clearLog();
    FfmpegDecoder decoder(mediaFile("halves.mp4").c_str());
    auto info = std::make_shared<MediaFileInfo>();
    // A canvas of 0 by 0 makes the thumbnail fail but not the probe: the result is still 0 and
    // only the image fields stay empty.
    ASSERT_EQ(decoder.getMediaFileInfo(info, 0, 0, false, MXFImportAudioType::All), 0);
    EXPECT_TRUE(info->imageData.empty());
    EXPECT_EQ(info->imageWidth, 0);
    EXPECT_EQ(info->imageHeight, 0);
    EXPECT_NE(probe_test::loggedLines().find("VIDEO_THUMBNAIL_CONVERSION_FAILED path: "), std::string::npos);
}

TEST(FfmpegProbeTest, RuntimeVersionMatchesTheBuild) {
    probe_test::clearLog();
    ASSERT_EQ(probe(mediaFile("bext.wav")).result, 0);
    const std::string log = probe_test::loggedLines();
    // Checked before the missing mismatch line, since an empty log would satisfy that second check
    // on its own.
    EXPECT_NE(log.find("FFMPEG_RUNTIME version: "), std::string::npos);
    EXPECT_EQ(log.find("FFMPEG_RUNTIME_VERSION_MISMATCH"), std::string::npos) << log;
}

// Files that cannot be probed, beside good ones; all probed at once like an import batch.
TEST(FfmpegProbeTest, BadInputFailsWithoutHarmingTheBatch) {
    keelwork_test::TempDir dir;
    const auto empty = dir / "empty.mov";
    keelwork_test::writeFile(empty, "");
    const auto noise = dir / "noise.mov";
    std::string bytes(64 * 1024, '\0');
    // The fixed seed yields the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random());
    keelwork_test::writeFile(noise, bytes);
    const auto truncated = dir / "truncated.mov";
    const std::string whole = keelwork_test::readFile(mediaFile("tc25.mov"));
    keelwork_test::writeFile(truncated, whole.substr(0, whole.size() / 2));
    const auto folder = dir / "folder.mov";
    std::filesystem::create_directory(folder);
    const std::vector<std::filesystem::path> bad{empty, noise, truncated, folder, dir / "missing.mov"};
    const std::vector<std::filesystem::path> good{mediaFile("tc25.mov"), mediaFile("bext.wav"),
                                                  mediaFile("cover.mp3")};

    // Bad and good files alternate until the shorter list runs out: empty, tc25, noise, bext,
    // truncated, cover, folder, missing. Failing and working probes therefore start next to each
    // other.
    std::vector<std::filesystem::path> batch;
    for (size_t i = 0; i < std::max(bad.size(), good.size()); ++i) {
        if (i < bad.size()) batch.push_back(bad[i]);
        if (i < good.size()) batch.push_back(good[i]);
    }
    // Sized before the threads start, so the vector never reallocates and each worker writes only
    // its own element without a lock.
    std::vector<probe_test::Probed> results(batch.size());
    probe_test::clearLog();
    {
        // jthread joins in its destructor, so the end of this block waits for all probes; only
        // then may results and log be read.
        std::vector<std::jthread> workers;
        for (size_t i = 0; i < batch.size(); ++i) {
            // The index is copied because the loop goes on changing it while the thread runs; a
            // reference could write into another probe's slot.
            workers.emplace_back([&, i] { results[i] = probe(batch[i]); });
        }
    }
    const std::string log = probe_test::loggedLines();
    for (size_t i = 0; i < batch.size(); ++i) {
        const bool isBad = std::find(bad.begin(), bad.end(), batch[i]) != bad.end();
        SCOPED_TRACE(batch[i].string());
        if (isBad) {
            EXPECT_EQ(results[i].result, -1);
            EXPECT_TRUE(results[i].info->file.empty()) << "a failed open leaves the record untouched";
            // The summary line with the first frame's width is logged for failed files too, here
            // even for a path that doesn't exist.
            EXPECT_NE(log.find("path: " + batch[i].string() + " firstFrameWidth"), std::string::npos);
        } else {
            // The same file probed without company is the reference, so state leaking between
            // parallel probes would show up as a different duration, track count or picture byte.
            const auto alone = probe(batch[i]);
            EXPECT_EQ(results[i].result, 0);
            EXPECT_EQ(results[i].info->fileDuration, alone.info->fileDuration);
            EXPECT_EQ(results[i].info->audioTracks.size(), alone.info->audioTracks.size());
            EXPECT_EQ(results[i].info->imageData, alone.info->imageData);
        }
    }
}

TEST(FfmpegProbeTest, MediaInfoGivesDurationInSeconds) {
    FfmpegDecoder decoder(mediaFile("bext.wav").c_str());
    double duration = -1;
    ASSERT_TRUE(decoder.getFileInfoByMediaInfo(mediaFile("bext.wav").string(), duration));
    EXPECT_NEAR(duration, 1.0, 0.001);

    keelwork_test::TempDir dir;
    keelwork_test::writeFile(dir / "noise.bin", std::string(1000, '\x5a'));
    // Set back to -1 so that the 0 below proves the failing call wrote the value itself.
    duration = -1;
    EXPECT_FALSE(decoder.getFileInfoByMediaInfo((dir / "noise.bin").string(), duration));
    EXPECT_EQ(duration, 0);
}

}  // namespace
