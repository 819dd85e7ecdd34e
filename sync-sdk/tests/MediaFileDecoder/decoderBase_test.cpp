/*
 * Checks how the decoder facade picks a decoder from a path and passes calls on to it, and how the
 * decoder base class fills the general file fields. The facade tests build a real MediaFileDecoder
 * and look at result codes and the record, for RED clips also at the captured log. The base class
 * tests mostly go through a stub subclass, so no media has to be opened for them.
 */
#include <gtest/gtest.h>

#include <regex>

#include "MediaFileDecoder/base/mediaFileDecoder.h"
#include "MediaFileDecoder/r3d/r3dDecoder.h"
#include "probeTestSupport.h"

namespace {

using keelwork_test::TempDir;

// The cases pin a search for R3D or r3d in the last path component: "R3D_clip" matches without a
// dot, mixed case does not match, and a directory name does not count.
TEST(MediaFileDecoderTest, OnlyTheExtensionSelectsTheRedDecoder) {
    const struct {
        const char* path;
        bool red;
    } cases[] = {
        {"/v/A001.R3D", true},          {"clip.r3d", true},       {"clip.R3Dx", true},
        {"R3D_clip", true},             {"clip.R3d", false},      {"clip.mov", false},
        {"/media/R3D_takes/clip.mov", false}, {"/media/R3D.take/clip", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isRedClipPath(c.path), c.red) << c.path;
    }
}

// This program never loads the R3D SDK: a RED clip is refused with the SDK's status and reads
// no LTC.
TEST(MediaFileDecoderTest, RedClipWithoutSdkFailsWithSdkStatus) {
    // Lines logged earlier could otherwise satisfy the searches at the end.
    probe_test::clearLog();
    MediaFileDecoder facade("/nowhere/A001_C002.R3D");
    ASSERT_NE(std::dynamic_pointer_cast<R3dDecoder>(facade.decoder), nullptr);
    auto info = std::make_shared<MediaFileInfo>();
    // With status 3, as in the log line below, this is -10000 - 3 = -10003.
    EXPECT_EQ(facade.getMediaFileInfo(info, 360, 200, true, MXFImportAudioType::OneTwo),
              -10000 - R3DSDK::kSdkNotInitialised);
    EXPECT_EQ(facade.readAudioTC(info, 1, 2, 3), "");
    EXPECT_TRUE(info->sourceURL.empty());  // nothing filled
    const std::string log = probe_test::loggedLines();
    EXPECT_NE(log.find("R3D SDK not available (status 3), RED clip not read: /nowhere/A001_C002.R3D"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("error_code: -10003"), std::string::npos) << log;
}

TEST(MediaFileDecoderTest, FacadeForwardsToTheFfmpegDecoder) {
    MediaFileDecoder facade(probe_test::mediaFile("bext.wav").string());
    auto info = std::make_shared<MediaFileInfo>();
    EXPECT_EQ(facade.getMediaFileInfo(info, 360, 200, false, MXFImportAudioType::All), 0);
    EXPECT_EQ(info->fileContainerType, "wav");
}

// The override does nothing, so what the record gains comes from the inherited methods.
struct FakeDecoder : DecoderBase {
    int32_t getMediaFileInfo(const std::shared_ptr<MediaFileInfo>&, int32_t, int32_t, bool,
                             MXFImportAudioType) override {
        return 0;
    }
};

TEST(DecoderBaseTest, FileNameIsTheTextAfterTheLastSeparator) {
    FakeDecoder decoder;
    const struct {
        const char* path;
        const char* file;
    } cases[] = {
        {"C:\\Media\\Day 1\\A001.MOV", "A001.MOV"},
        {"/media/day1/A001.MOV", "A001.MOV"},
        {"/media\\mixed/B002.wav", "B002.wav"},
        {"bare.wav", "bare.wav"},
    };
    for (const auto& c : cases) {
        auto info = std::make_shared<MediaFileInfo>();
        // The result is 1 even where no file exists; the fields read from disk then stay zero or
        // empty.
        EXPECT_EQ(decoder.setFileProperty(info, c.path), 1);
        EXPECT_EQ(info->file, c.file);
        EXPECT_EQ(info->sourceURL, c.path);
        EXPECT_EQ(info->fileSize, 0u) << "no such file: " << c.path;
        EXPECT_EQ(info->fileCreationDate, "");
        EXPECT_EQ(info->fileCreationDateUTC, "");
    }
}

TEST(DecoderBaseTest, ExistingFileGetsSizeAndCreationDates) {
    TempDir dir;
    const auto file = dir / "take.wav";
    keelwork_test::writeFile(file, std::string(1234, 'x'));
    FakeDecoder decoder;
    auto info = std::make_shared<MediaFileInfo>();
    decoder.setFileProperty(info, file.string());
    EXPECT_EQ(info->fileSize, 1234u);
    EXPECT_EQ(decoder.getFileSize(file.string()), 1234);
    // Only the shape is checked, as the time differs from run to run: a blank between date and
    // time here, a T and a closing Z for UTC.
    EXPECT_TRUE(std::regex_match(info->fileCreationDate, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << info->fileCreationDate;
    EXPECT_TRUE(std::regex_match(info->fileCreationDateUTC, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << info->fileCreationDateUTC;
}

TEST(DecoderBaseTest, CreationTimeOfMissingFileLeavesUtcAlone) {
    // The preset value shows that a failure does not write to the out parameter.
    std::string utc = "kept";
    EXPECT_EQ(getFileCreationTime("/no/such/file", utc), "");
    EXPECT_EQ(utc, "kept");
}

}  // namespace
