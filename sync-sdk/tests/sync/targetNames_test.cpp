// Every writer takes any target name the file system takes: what an export writes beside its
// target on the way has a name of bounded length, so a name of 255 bytes, in ASCII or in CJK
// characters, is written, and nothing but the target is left in its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "SyncSDK.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using keelwork_test::TempDir;

struct Format {
    const char* label;
    const char* extension;
    const char* magic;  // the first bytes of a written file
    std::function<int32_t(SyncSDK&, const std::string&, std::string*)> save;
};

const Format kFormats[] = {
    {"FCPXML 1.7", ".fcpxml", "<?xml",
     [](SyncSDK& e, const std::string& p, std::string* r) {
         return e.saveAsFcpXML(p, 25, 1920, 1080, 48000, false, false, 2, true, r);
     }},
    {"FCPXML 1.5", ".fcpxml", "<?xml",
     [](SyncSDK& e, const std::string& p, std::string* r) {
         return e.saveAsFcpXML(p, 25, 1920, 1080, 48000, false, false, 0, true, r);
     }},
    {"DaVinci", ".fcpxml", "<?xml",
     [](SyncSDK& e, const std::string& p, std::string* r) {
         return e.saveAsDaVinci(p, 25, 1920, 1080, 48000, false, false, true, r);
     }},
    {"XMEML", ".xml", "<?xml",
     [](SyncSDK& e, const std::string& p, std::string* r) {
         return e.saveAsXML(p, 25, 1920, 1080, 48000, false, 0, true, r);
     }},
    // AAF answers with the library's last code, which is not negative on success
    {"AAF", ".aaf", "\xD0\xCF\x11\xE0",
     [](SyncSDK& e, const std::string& p, std::string* r) {
         return e.saveAsAAF(p, 25, false, 0, r) < 0 ? -1 : 0;
     }},
};

// A name of exactly bytes bytes, extension included, in ASCII.
std::string asciiName(std::size_t bytes, const std::string& extension) {
    std::string stem;
    while (stem.size() < bytes - extension.size()) stem += "Day 1 take ";
    return stem.substr(0, bytes - extension.size()) + extension;
}

// count CJK characters (three bytes each) and the extension.
std::string cjkName(int count, const std::string& extension) {
    std::string stem;
    for (int k = 0; k < count; ++k) stem += k % 2 == 0 ? "\xE6\x92\xAE" : "\xE5\xBD\xB1";  // 撮影
    return stem + extension;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class TargetNames : public ::testing::Test {
protected:
    // A camera with timecode and stereo sound, and a Broadcast Wave recording from 10:00:00:00.
    static void SetUpTestSuite() {
        media = new TempDir;
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=2", "-f",
                                           "lavfi", "-i", "sine=duration=2", "-ac", "2", "-c:v", "mpeg4", "-c:a",
                                           "pcm_s16le", "-timecode", "10:00:01:00", (*media / "A001.mov").string()}));
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=duration=3:sample_rate=48000", "-ac", "2",
                                           "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata",
                                           "time_reference=1728000000", (*media / "S001.wav").string()}));
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    void SetUp() override {
        for (const char* file : {"A001.mov", "S001.wav"}) ASSERT_TRUE(engine.importFile((*media / file).string()));
        const SyncInfo info = engine.sync(0);
        ASSERT_FALSE(info.videoSyncTracks.empty());
        ASSERT_FALSE(info.audioSyncTracks.empty());
    }

    static TempDir* media;
    SyncSDK engine{AAF_LIBRARY_PATH};
    TempDir out;
};

TempDir* TargetNames::media = nullptr;

TEST_F(TargetNames, EveryFormatWritesAnyNameTheFileSystemTakesAndLeavesOnlyIt) {
    int folderNumber = 0;
    for (const Format& format : kFormats) {
        std::vector<std::string> names = {asciiName(255, format.extension), cjkName(82, format.extension)};
        for (std::size_t bytes = 244; bytes <= 250; ++bytes) names.push_back(asciiName(bytes, format.extension));
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(format.label) + ", a name of " + std::to_string(name.size()) + " bytes");
            const fs::path folder = out / std::to_string(++folderNumber);
            fs::create_directory(folder);
            std::string reason;
            const int32_t result = format.save(engine, (folder / name).string(), &reason);
            EXPECT_EQ(result, 0) << reason;
            EXPECT_EQ(namesIn(folder), std::set<std::string>{name});
            if (result == 0) EXPECT_EQ(keelwork_test::readFile(folder / name).rfind(format.magic, 0), 0u);
        }
    }
}

// DaVinci's audio copies go to a folder named after the target with ".audio": while that name
// fits, the export writes it beside the target; past it, the export fails with the system's
// reason and leaves nothing, rather than put the copies under another name.
TEST_F(TargetNames, DaVinciAudioFolderIsNamedAfterTheTargetOrTheExportSaysItCannotBe) {
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=2", "-f", "lavfi",
                                       "-i", "sine=duration=2", "-map", "0:v", "-map", "1:a", "-map", "1:a", "-ac",
                                       "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-timecode", "10:00:01:00",
                                       (out / "B001.mov").string()}));
    SyncSDK twoTracks{AAF_LIBRARY_PATH};
    for (const fs::path& file : {out / "B001.mov", *media / "S001.wav"})
        ASSERT_TRUE(twoTracks.importFile(file.string()));
    ASSERT_FALSE(twoTracks.sync(0).videoSyncTracks.empty());
    const struct {
        std::size_t bytes;
        bool written;
    } cases[] = {{249, true}, {250, false}, {255, false}};
    for (const auto& c : cases) {
        const std::string name = asciiName(c.bytes, ".fcpxml");
        SCOPED_TRACE("a name of " + std::to_string(name.size()) + " bytes");
        const fs::path folder = out / std::to_string(c.bytes);
        fs::create_directory(folder);
        std::string reason;
        const int32_t result = twoTracks.saveAsDaVinci((folder / name).string(), 25, 1920, 1080, 48000, false,
                                                       false, true, &reason);
        if (c.written) {
            ASSERT_EQ(result, 0) << reason;
            EXPECT_EQ(namesIn(folder), (std::set<std::string>{name, name + ".audio"}));
            EXPECT_EQ(namesIn(folder / (name + ".audio")).size(), 2u);  // one copy per sound track
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_NE(reason.find("File name too long"), std::string::npos) << reason;
            EXPECT_EQ(namesIn(folder), std::set<std::string>{});
        }
    }
}

}  // namespace
