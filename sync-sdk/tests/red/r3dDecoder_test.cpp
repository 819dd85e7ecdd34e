/*
 * Checks the RED clip decoder from the search for its SDK library to the finished media record.
 * Most clips are small text files: picture() and operator+ build their lines, writeClip() saves
 * them, and probe() reads one back through a short-lived R3dDecoder. The SDK status is static and
 * shared by the whole process, so the fixture initialises before a test and shuts down after it,
 * while two plain search tests call UnInit() first to start without a library. Log lines count as
 * results too, so a LogCapture must exist before the call it watches.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MediaFileDecoder/r3d/r3dDecoder.h"
#include "support/logCapture.h"
#include "support/scopedTimeZone.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using keelwork_test::LogCapture;
using keelwork_test::ScopedTimeZone;
using keelwork_test::TempDir;
using keelwork_test::writeFile;

// A clip for the stand-in decoder library: "@name=value" properties, then metadata items.
void writeClip(const fs::path& file, const std::vector<std::string>& lines) {
    // The marker line comes first. The lines after it keep their order, which matters when a key
    // occurs twice, as reel_id does below.
    std::string text = "#fake-r3d\n";
    for (const auto& line : lines) text += line + "\n";
    writeFile(file, text);
}

// A clip without these lines yields no video track, which ClipWithoutRateVideoOrAudio relies on.
std::vector<std::string> picture(int width, int height) {
    return {"@videotracks=1", "@width=" + std::to_string(width), "@height=" + std::to_string(height)};
}

// A braced list cannot be an operand, so callers spell out std::vector<std::string>. The operator
// is found because the tests sit in the same namespace; argument-dependent lookup would search std
// alone.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The decoder is gone on return, so what a test checks afterwards lives in info or in the log.
int32_t probe(const fs::path& file, const std::shared_ptr<MediaFileInfo>& info) {
    R3dDecoder decoder(file.string());
    return decoder.getMediaFileInfo(info, 360, 200, true, MXFImportAudioType::OneTwo);
}

class R3dDecoderTest : public ::testing::Test {
protected:
    // InitFrom() names the library folder outright, so these tests do not depend on what lies
    // beside the executable. A failed ASSERT here skips the test body, but TearDown() still runs.
    void SetUp() override { ASSERT_EQ(R3dDecoder::InitFrom({FAKE_R3D_SDK_DIR}), 0); }
    void TearDown() override { R3dDecoder::UnInit(); }

    TempDir dir;
};

TEST(R3dSdkSearch, FoldersLieUnderTheExecutablesFolderOnly) {
    EXPECT_EQ(keelwork_r3d::r3dSdkSearchFolders("/opt/velmora/bin"),
              (std::vector<std::string>{"/opt/velmora/bin", "/opt/velmora/bin/R3D", "/opt/velmora/bin/Libraries"}));
    // An empty or relative folder gives no candidates, since paths built on it would lead the
    // search to the working directory.
    EXPECT_TRUE(keelwork_r3d::r3dSdkSearchFolders("").empty());
    EXPECT_TRUE(keelwork_r3d::r3dSdkSearchFolders("bin").empty());
    EXPECT_TRUE(keelwork_r3d::r3dSdkSearchFolders("./").empty());

    const std::string exe = keelwork_r3d::executableFolder();
    EXPECT_TRUE(fs::path(exe).is_absolute()) << exe;
    // The test binary is looked up by name to prove that this is the folder of the running
    // program.
    EXPECT_TRUE(fs::exists(fs::path(exe) / "keelwork_red_tests")) << exe;
}

TEST(R3dSdkSearch, WithoutTheSdkRedClipsAreRefused) {
    // Drops a library that an earlier test may have initialised, so that Init() has to search.
    R3dDecoder::UnInit();
    TempDir dir;
    // The working directory is never searched, even when it holds a usable library.
    const fs::path savedCwd = fs::current_path();
    fs::copy_file(fs::path(FAKE_R3D_SDK_DIR) / R3DSDK::kLibraryFileName, dir / R3DSDK::kLibraryFileName);
    fs::current_path(dir.path());
    LogCapture log;
    const int status = R3dDecoder::Init();
    // The working directory goes back before the first ASSERT: a fatal failure returns from the
    // test, and the process would otherwise stay in a folder that dir deletes.
    fs::current_path(savedCwd);
    ASSERT_EQ(status, R3DSDK::kSdkLibraryNotLoaded);
    EXPECT_EQ(R3dDecoder::_status, R3DSDK::kSdkLibraryNotLoaded);

    const std::string exe = keelwork_r3d::executableFolder();
    // These two folders log a status of their own, and a last line without a folder gives the
    // overall result.
    EXPECT_NE(log.text().find("R3DSDK::InitializeSdk " + exe + "/R3D status: 1"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("R3DSDK::InitializeSdk " + exe + "/Libraries status: 1"), std::string::npos);
    EXPECT_NE(log.text().find("R3DSDK::InitializeSdk status: 1"), std::string::npos);

    writeClip(dir / "A001.R3D", picture(4096, 2160));
    auto info = std::make_shared<MediaFileInfo>();
    // The SDK status is folded into the error code as -10000 - status, so status 1 gives -10001.
    // Not even the file name is filled in.
    EXPECT_EQ(probe(dir / "A001.R3D", info), -10001);
    EXPECT_TRUE(info->file.empty());
    EXPECT_TRUE(info->videoTracks.empty());
    EXPECT_NE(log.text().find("R3D SDK not available (status 1), RED clip not read: " + (dir / "A001.R3D").string()),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("error_code: -10001, r3d: 0x0"), std::string::npos) << log.text();
}

TEST(R3dSdkSearch, LaterFoldersAreTriedAndUnusableLibrariesSkipped) {
    R3dDecoder::UnInit();
    TempDir dir;
    fs::create_directory(dir / "broken");
    writeFile(dir / "broken" / R3DSDK::kLibraryFileName, "not a library");
    LogCapture log;
    // The folders are tried in order: one whose library file is plain text, one that was never
    // created, one whose library answers status 2, and one that answers 0. An early failure must
    // not end the search, and the last status is the one returned.
    EXPECT_EQ(R3dDecoder::InitFrom({(dir / "broken").string(), (dir / "empty").string(), FAKE_R3D_SDK_NEWER_DIR,
                                    FAKE_R3D_SDK_DIR}),
              0);
    EXPECT_NE(log.text().find("R3DSDK::InitializeSdk " + (dir / "empty").string() + " status: 1"), std::string::npos);
    EXPECT_NE(log.text().find(std::string("R3DSDK::InitializeSdk ") + FAKE_R3D_SDK_NEWER_DIR + " status: 2"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find(std::string("R3DSDK::InitializeSdk ") + FAKE_R3D_SDK_DIR + " status: 0"),
              std::string::npos);
    EXPECT_NE(log.text().find("R3DSDK::InitializeSdk status: 0"), std::string::npos);

    // A clip keeps the library usable after the SDK is shut down.
    writeClip(dir / "A001.R3D", picture(64, 32) + std::vector<std::string>{"@tc=01:00:00:00"});
    R3dDecoder decoder((dir / "A001.R3D").string());
    R3dDecoder::UnInit();
    // After UnInit() a new decoder fails in its constructor, while the one opened before it still
    // probes the same clip with 0.
    EXPECT_EQ(R3dDecoder((dir / "A001.R3D").string()).errorCode, -10000 - R3DSDK::kSdkNotInitialised);
    auto info = std::make_shared<MediaFileInfo>();
    EXPECT_EQ(decoder.getMediaFileInfo(info, 0, 0, false, MXFImportAudioType::All), 0);
    EXPECT_EQ(info->timeCode.fileTC, "01:00:00:00");
}

TEST_F(R3dDecoderTest, ClipThatDoesNotLoadIsRefusedUnfilled) {
    writeClip(dir / "refused.R3D", {"@status=7"});
    writeFile(dir / "garbage.R3D", "RED1\x00\x01");
    // Load failures map to -20000 - status, so "@status=7" becomes -20007. A missing file and an
    // unreadable one share status 40. The log check below turns the code back: -20000 - (-20040) =
    // 40.
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {{"missing.R3D", -20040}, {"garbage.R3D", -20040}, {"refused.R3D", -20007}};
    for (const auto& c : cases) {
        LogCapture log;
        auto info = std::make_shared<MediaFileInfo>();
        EXPECT_EQ(probe(dir / c.name, info), c.code) << c.name;
        EXPECT_TRUE(info->sourceURL.empty()) << c.name;
        EXPECT_NE(log.text().find("RED clip failed to load (status " + std::to_string(-20000 - c.code) + ")"),
                  std::string::npos)
            << log.text();
    }
}

TEST_F(R3dDecoderTest, FillsTheRecordFromTheClip) {
    const fs::path file = dir / "A001_C002_0101AB_001.R3D";
    writeClip(file, picture(4096, 2160) + std::vector<std::string>{
                                              "@files=1",
                                              "@frames=48",
                                              "@fps=23.976",
                                              "@tcfps=23.976",
                                              "@tc=14:03:27:11",
                                              "@audiochannels=4",
                                              "camera_model=RED RANGER MONSTRO",
                                              "camera_pin=123AB45 ",
                                              "redcode=REDCODE 8:1",
                                              "local_date=20240131",
                                              "local_time=235959",
                                              "samplerate=48000",
                                              "sample_size=24",
                                              "reel_id=A001",
                                              "reel_id=A002",
                                          });
    LogCapture log;
    auto info = std::make_shared<MediaFileInfo>();
    {
        // In POSIX notation "UTC-1" lies one hour east of UTC, so a local 23:59:59 becomes
        // 22:59:59. The inner scope puts the old zone back as soon as the probe is done.
        ScopedTimeZone zone("UTC-1");
        ASSERT_EQ(probe(file, info), 0) << log.text();
    }
    EXPECT_EQ(info->file, "A001_C002_0101AB_001.R3D");
    EXPECT_EQ(info->sourceURL, file.string());
    EXPECT_EQ(info->fileSize, fs::file_size(file));
    // One file outside an .RDC folder is not a clip folder, so the reel path stays empty and the
    // count stays 0.
    EXPECT_TRUE(info->r3dReelIDFull.empty());
    EXPECT_EQ(info->r3dFileListCount, 0);
    EXPECT_EQ(info->fileType, MediaFileType::Movie);
    EXPECT_EQ(info->fileContainerType, "Redcode");
    // "RED", camera_model and camera_pin joined with their spaces taken out. The metadata map
    // below keeps the pin's trailing space.
    EXPECT_EQ(info->uniqueDeviceID, "REDREDRANGERMONSTRO123AB45");
    EXPECT_EQ(info->localCreationDate, "2024-01-31 23:59:59");
    EXPECT_EQ(info->originalCreationDate, "2024-01-31 22:59:59");
    EXPECT_FLOAT_EQ(info->frameRate, 23.976f);
    // Frames divided by rate: 48 / 23.976 = 2.002 s. Both tracks must end at this same value.
    EXPECT_NEAR(info->fileDuration, 48 / 23.976, 1e-5);
    EXPECT_EQ(info->timeCode.fileTC, "14:03:27:11");
    EXPECT_FLOAT_EQ(info->timeCode.fileTcFPS, 23.976f);
    EXPECT_TRUE(info->timeCode.audioTC.empty());

    ASSERT_EQ(info->videoTracks.size(), 1u);
    const VideoTrack& video = info->videoTracks[0];
    EXPECT_EQ(video.trackNumber, 1);
    EXPECT_EQ(video.sourceTrackID, 1);
    EXPECT_EQ(video.mediaTrackID, 1);
    EXPECT_EQ(video.codecName, "REDCODE 8:1");
    EXPECT_EQ(video.fourCC, "REDC");
    EXPECT_EQ(video.videoWidth, 4096);
    EXPECT_EQ(video.displayWidth, 4096);
    EXPECT_EQ(video.videoHeight, 2160);
    EXPECT_EQ(video.displayHeight, 2160);
    EXPECT_FLOAT_EQ(video.frameRate, 23.976f);
    EXPECT_EQ(video.startTime, 0.0);
    EXPECT_EQ(video.endTime, info->fileDuration);

    ASSERT_EQ(info->audioTracks.size(), 1u);
    const AudioTrack& audio = info->audioTracks[0];
    EXPECT_EQ(audio.trackNumber, 1);
    // The source and media IDs run on from the video track's 1, while trackNumber starts again at
    // 1 for sound.
    EXPECT_EQ(audio.sourceTrackID, 2);
    EXPECT_EQ(audio.mediaTrackID, 2);
    EXPECT_EQ(audio.codecName, "LPCM");
    EXPECT_EQ(audio.fourCC, "lpcm");
    EXPECT_EQ(audio.channelCount, 4);
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.bitDepth, 24);
    EXPECT_EQ(audio.endTime, info->fileDuration);

    EXPECT_EQ(info->mateData.at("camera_pin"), "123AB45 ");
    EXPECT_EQ(info->mateData.at("reel_id"), "A002");
    // Nine items with reel_id given twice make eight entries, the later A002 replacing A001. The
    // "@" properties are not among them.
    EXPECT_EQ(info->mateData.size(), 8u);

    // A fresh record asks for the smallest picture: one sixteenth, rows of 256 BGRA pixels.
    EXPECT_EQ(info->imageWidth, 256);
    EXPECT_EQ(info->imageHeight, 135);
    ASSERT_EQ(info->imageData.size(), 256u * 4u * 135u);
    // Rows are packed without padding, so this is byte (2 * 256 + 1) * 4 = 2052. The expected
    // pixel carries x, y and the divisor in blue, green and red, which shows both the byte order
    // and the scale in one look.
    const size_t at = (2 * 256 + 1) * 4;  // pixel (1, 2)
    EXPECT_EQ(std::vector<unsigned char>(info->imageData.begin() + at, info->imageData.begin() + at + 4),
              (std::vector<unsigned char>{1, 2, 16, 255}));

    R3dDecoder decoder(file.string());
    // The clip has sound, yet no audio timecode is given for it, in line with the empty audioTC
    // above.
    EXPECT_EQ(decoder.readAudioTC(info, 1, 1, 0), "");

    const std::string text = log.text();
    EXPECT_NE(text.find("start get " + file.string() + " Info: 360x200, readAudioTc: true, mxfType: 1"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(file.string() + " get first frame: 0   width: 256, height: 135"), std::string::npos) << text;
    EXPECT_NE(text.find("get " + file.string() + " Info, error_code: 0"), std::string::npos) << text;
    EXPECT_NE(text.find(": duration: 2.00200"), std::string::npos) << text;
    // The same rate prints with two decimals beside the timecode and three beside the picture,
    // hence 23.98 and 23.976.
    EXPECT_NE(text.find("fileTC: 14:03:27:11 23.98, audioTC:  0, video: 4096x2160 23.976 audio: 1x4 48000, 24"),
              std::string::npos)
        << text;
}

TEST_F(R3dDecoderTest, ThumbnailScaleFollowsTheRequestedWidth) {
    // The asked width picks the divisor, and the asked height does not limit it: 1440x1 still
    // gives 960x540. The 1920 rows change over where the picture is two thirds of the asked width:
    // for 1440, 1920 / 2 = 960 is just enough, while for 1441 it falls short and full size is
    // used. A width that is zero, negative or wider than the clip gives the smallest picture.
    // Heights round down, so 1080 / 16 gives 67.
    const struct {
        int clipWidth, clipHeight, askWidth, askHeight;
        int width, height, divisor;
    } cases[] = {
        {4096, 2160, 0, 0, 256, 135, 16},       {4096, 2160, 360, 200, 256, 135, 16},
        {1920, 1080, 360, 200, 240, 135, 8},    {1920, 1080, 720, 400, 480, 270, 4},
        {1920, 1080, 1440, 1, 960, 540, 2},     {1920, 1080, 1441, 1, 1920, 1080, 1},
        {4096, 2160, 5000, 0, 256, 135, 16},    {1920, 1080, -5, 10, 120, 67, 16},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / ("clip" + std::to_string(c.clipWidth) + ".R3D");
        writeClip(file, picture(c.clipWidth, c.clipHeight));
        R3dDecoder decoder(file.string());
        // These go in as the size asked for and come back as the size delivered.
        int32_t width = c.askWidth, height = c.askHeight;
        std::vector<unsigned char> image;
        ASSERT_EQ(decoder.getFirstFrame(width, height, image), 0) << c.clipWidth << " asked " << c.askWidth;
        EXPECT_EQ(width, c.width) << c.clipWidth << " asked " << c.askWidth;
        EXPECT_EQ(height, c.height) << c.clipWidth << " asked " << c.askWidth;
        ASSERT_EQ(image.size(), static_cast<size_t>(c.width) * 4 * c.height);
        EXPECT_EQ(image[2], c.divisor) << c.clipWidth << " asked " << c.askWidth;  // mode reached the decoder
    }
}

TEST_F(R3dDecoderTest, FailedFirstFrameKeepsTheProbeAndLeavesNoPicture) {
    const fs::path file = dir / "A001.R3D";
    // "@decode=9" lets the clip load but makes its frame fail with 9. The probe still returns 0,
    // and the lost picture shows as empty data and a size of 0x0, though the log names the 256x135
    // that was tried.
    writeClip(file, picture(4096, 2160) + std::vector<std::string>{"@decode=9", "@fps=25", "@frames=25"});
    LogCapture log;
    auto info = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(probe(file, info), 0);
    EXPECT_TRUE(info->imageData.empty());
    EXPECT_EQ(info->imageWidth, 0);
    EXPECT_EQ(info->imageHeight, 0);
    EXPECT_DOUBLE_EQ(info->fileDuration, 1.0);
    EXPECT_NE(log.text().find(" get first frame: 9   width: 256, height: 135"), std::string::npos) << log.text();

    R3dDecoder decoder(file.string());
    int32_t width = 0, height = 0;
    // The seed byte shows that a failed decode leaves the caller's buffer as it was.
    std::vector<unsigned char> image{7};
    EXPECT_EQ(decoder.getFirstFrame(width, height, image), 9);
    EXPECT_EQ(image, std::vector<unsigned char>{7});

    R3dDecoder missing((dir / "missing.R3D").string());
    // With no clip loaded the answer is -1, not a status from decoding.
    EXPECT_EQ(missing.getFirstFrame(width, height, image), -1);
}

TEST_F(R3dDecoderTest, ClipWithoutRateVideoOrAudio) {
    const fs::path file = dir / "A001.R3D";
    // With a rate of 0 the division 100 / 0 must not happen, and the duration comes out as 0.
    // Without camera items the device ID shrinks to its "RED" prefix.
    writeClip(file, {"@frames=100", "@fps=0"});
    auto info = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(probe(file, info), 0);
    EXPECT_EQ(info->fileDuration, 0.0);
    EXPECT_TRUE(info->videoTracks.empty());
    EXPECT_TRUE(info->audioTracks.empty());
    EXPECT_EQ(info->uniqueDeviceID, "RED");
    EXPECT_TRUE(info->localCreationDate.empty());
    // The space is the separator between an empty date and an empty time, the same text
    // getGMTTime() gives for two empty strings.
    EXPECT_EQ(info->originalCreationDate, " ");
}

TEST_F(R3dDecoderTest, ClipFolderSumsItsFilesAndNamesTheFirst) {
    const fs::path folder = dir / "A001_C002_0101AB.RDC";
    fs::create_directory(folder);
    const std::vector<std::string> clip = picture(64, 32) + std::vector<std::string>{
                                                                "@files=3",
                                                                "original_filename=A001_C002_0101AB_001.R3D",
                                                            };
    // The probe goes through file 002, yet the record must name 001, taken from original_filename.
    writeClip(folder / "A001_C002_0101AB_002.R3D", clip);
    writeFile(folder / "A001_C002_0101AB_001.R3D", std::string(1000, 'a'));
    // The lower-case extension counts towards the size. The .RTN file and the directory called
    // sub.R3D do not.
    writeFile(folder / "A001_C002_0101AB_003.r3d", std::string(20, 'c'));
    writeFile(folder / "A001_C002_0101AB.RTN", std::string(300, 'x'));
    fs::create_directory(folder / "sub.R3D");

    auto info = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(probe(folder / "A001_C002_0101AB_002.R3D", info), 0);
    EXPECT_EQ(info->r3dReelIDFull, folder.string());
    EXPECT_EQ(info->r3dFileListCount, 3);
    EXPECT_EQ(info->file, "A001_C002_0101AB_001.R3D");
    EXPECT_EQ(info->sourceURL, (folder / "A001_C002_0101AB_001.R3D").string());
    EXPECT_EQ(info->fileSize, fs::file_size(folder / "A001_C002_0101AB_002.R3D") + 1000 + 20);
}

TEST_F(R3dDecoderTest, ClipFolderIsKnownByNameOrFileCount) {
    // A single file in a lower-case clip folder, and a spanned clip without its first file's name.
    fs::create_directory(dir / "b002.rdc");
    writeClip(dir / "b002.rdc" / "B002.R3D", picture(64, 32) + std::vector<std::string>{"@files=1"});
    auto inFolder = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(probe(dir / "b002.rdc" / "B002.R3D", inFolder), 0);
    EXPECT_EQ(inFolder->r3dReelIDFull, (dir / "b002.rdc").string());
    // The folder's name is enough for a count of 1, where a lone clip elsewhere gets 0.
    EXPECT_EQ(inFolder->r3dFileListCount, 1);
    EXPECT_EQ(inFolder->file, "B002.R3D");
    EXPECT_EQ(inFolder->sourceURL, (dir / "b002.rdc" / "B002.R3D").string());

    // This folder has no .rdc ending, so "@files=2" alone makes it a clip folder. The count of 2
    // comes from the clip, not from the disk, while the size adds up what is there: one file,
    // without B002.R3D in the subfolder.
    writeClip(dir / "C003.R3D", picture(64, 32) + std::vector<std::string>{"@files=2"});
    auto spanned = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(probe(dir / "C003.R3D", spanned), 0);
    EXPECT_EQ(spanned->r3dReelIDFull, dir.path().string());
    EXPECT_EQ(spanned->r3dFileListCount, 2);
    EXPECT_EQ(spanned->file, "C003.R3D");
    EXPECT_EQ(spanned->fileSize, fs::file_size(dir / "C003.R3D"));
}

TEST(R3dGmtTime, LocalRecordingTimeToUtc) {
    // Two empty strings give " " and -1; the other rows return 0, even where nothing is converted.
    // Text that is no real time is laid out by position and keeps its digits: "2024013x" becomes
    // "2024-01-3x", the short "1200" gets no colons, and month 13 does not roll into the next
    // year. A real time does carry over: 00:30 on 1 January, one hour east, is 23:30 on 31
    // December.
    const struct {
        const char* zone;
        const char* date;
        const char* time;
        const char* out;
        int32_t result;
    } cases[] = {
        {"UTC-1", "20240131", "235959", "2024-01-31 22:59:59", 0},
        {"UTC-1", "20240101", "003000", "2023-12-31 23:30:00", 0},
        // Summer time counts where the zone has it.
        {"CET-1CEST,M3.5.0,M10.5.0/3", "20240701", "120000", "2024-07-01 10:00:00", 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "20240131", "120000", "2024-01-31 11:00:00", 0},
        {"UTC-1", "", "", " ", -1},
        {"UTC-1", "2024013x", "1200", "2024-01-3x 1200", 0},
        {"UTC-1", "", "235959", " 23:59:59", 0},
        {"UTC-1", "20241399", "000000", "2024-13-99 00:00:00", 0},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        // No case expects this text, so an output left untouched would show.
        std::string out = "unset";
        EXPECT_EQ(getGMTTime(c.date, c.time, out), c.result) << c.date << " " << c.time;
        EXPECT_EQ(out, c.out) << c.zone << " " << c.date << " " << c.time;
    }
}

}  // namespace
