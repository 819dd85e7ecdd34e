/*
 * Pins what a caller sees of the engine: its log, settings, library loading, exception handling,
 * sync results and the release of records. The EngineTest cases work through engine() or an SDK
 * object of their own and then search the log, so the wording of log lines is part of the contract
 * here. The LibraryPath and SyncInfo cases use plain values and need no fixture.
 */
#include "SyncSDK.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/appPaths.h"
#include "common/libraryPath.h"
#include "engineErrors.h"
#include "engineTestSupport.h"

namespace {

using engine_test::EngineTest;

TEST_F(EngineTest, LogStartsWithBannerAndEngineWorksWithoutAAFLibrary) {
    SyncSDK& sdk = engine();
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "************************ SDK Init ************************");
    // The searched text stops at the minus sign, so any negative code passes.
    EXPECT_TRUE(logged("aaf sdk init : -")) << "the load must fail with a negative code";
    EXPECT_FALSE(SyncSDKTestAccess::hasAAFWriter(sdk));

    const auto record = sdk.importFile(wav("a.wav").string());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->sourceURL, (dir_ / "a.wav").string());
    // Saving reports the absent writer through its return value, while importing above still
    // works.
    EXPECT_EQ(sdk.saveAsAAF((dir_ / "out.aaf").string()), -1);
}

TEST_F(EngineTest, RelativeAAFPathIsTakenBelowTheExecutableNotTheWorkingDirectory) {
    SyncSDK sdk("./libmissing-aaf.dylib");
    EXPECT_TRUE(logged("aaf load path: " + GetBoundleExecutablePath() + "libmissing-aaf.dylib"));
    EXPECT_FALSE(logged("aaf load path: ./libmissing-aaf.dylib"));
}

TEST(LibraryPath, ResolvesBelowTheExecutableFolder) {
    struct Case {
        std::string folder, path, expected;
    };
    // The table covers how folder and path are joined: a leading "./" is dropped, a missing slash
    // is added ("/opt/app" + "lib.so" gives "/opt/app/lib.so"), and an absolute path ignores the
    // folder. An empty result stands for no usable path.
    const Case cases[] = {
        {"/opt/app/", "./libcom-api.dylib", "/opt/app/libcom-api.dylib"},
        {"/opt/app/", "R3D/libR3D.so", "/opt/app/R3D/libR3D.so"},
        {"/opt/app", "lib.so", "/opt/app/lib.so"},
        {"/opt/app/", "/usr/lib/lib.so", "/usr/lib/lib.so"},
        {"/opt/app/", "", ""},
        {"./", "./lib.so", ""},  // executable folder unknown: nothing relative is loaded
        {"", "lib.so", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keelwork_paths::resolveBelow(c.folder, c.path), c.expected) << c.folder << " + " << c.path;
    }
    EXPECT_EQ(ResolveLibraryPath("/abs/lib.so"), "/abs/lib.so");
    // The real executable folder differs from machine to machine, so only the leading slash can be
    // checked.
    EXPECT_EQ(ResolveLibraryPath("lib.so").front(), '/');
}

TEST_F(EngineTest, FreshSettingsAreTheDefaultsAndSetSettingLogsTenValues) {
    SyncSDK& sdk = engine();
    const SyncSetting fresh = sdk.setting();
    // This comparison alone would still pass if a default changed in SyncSetting itself, so the
    // values are also spelled out below.
    EXPECT_EQ(fresh, SyncSetting{});
    EXPECT_EQ(fresh.syncType, SyncType::TC);
    EXPECT_TRUE(fresh.autoMuteAudioTCChannel);
    EXPECT_TRUE(fresh.autoReadAudioTC);
    EXPECT_FALSE(fresh.autoSetGroup || fresh.isLinearTimeMode || fresh.keepCameraAudio || fresh.addSyncInfoSuffix);
    EXPECT_EQ(fresh.mxfImportAudioType, MXFImportAudioType::All);

    SyncSetting wanted;
    wanted.syncType = SyncType::TC_Soundroll;
    wanted.autoMuteAudioTCChannel = false;
    wanted.autoReadAudioTC = false;
    wanted.autoSetGroup = true;
    wanted.syncedClipsNameMode = SyncedClipsNameMode::Audio_Video;
    wanted.syncedClipsMatadataMode = SyncedClipsMatadataMode::Video_nonAudio;
    wanted.unnamedTrackSubrolePrefix = "Dialog";
    wanted.mxfImportAudioType = MXFImportAudioType::OneToEight;
    EXPECT_EQ(sdk.setSetting(wanted), wanted);
    EXPECT_EQ(sdk.setting(), wanted);
    // Enums are logged as numbers, here 3, 3, 5 and 3, and flags as words. Renumbering an enum or
    // reordering the fields therefore breaks this check.
    EXPECT_TRUE(logged(
        "syncType: 3 autoReadAudioTC: false autoSetGroup: true isLinearTimeMode: false keepCameraAudio: false "
        "syncedClipsNameMode: 3 addSyncInfoSuffix: false syncedClipsMatadataMode: 5 unnamedTrackSubrolePrefix: "
        "Dialog mxfImportAudioType: 3"));
    // This flag is changed and stored like the others, but it is not among the ten logged values.
    EXPECT_FALSE(logged("autoMuteAudioTCChannel"));
}

// A named function rather than a lambda, because the exception text ends with the name of the
// calling function. Renaming it means changing the expected ending in the test below.
std::string nullAccess() {
    std::shared_ptr<MediaFileInfo> none;
    return SYNC_SDK_PTR(none)->sourceURL;
}

TEST_F(EngineTest, EmptyRecordAccessNamesCallerAndIsLoggedByTheHandler) {
    try {
        nullAccess();
        FAIL() << "no exception";
    } catch (const SyncException& e) {
        // Only the start and the end are compared, so moving code in this file does not break the
        // test.
        EXPECT_TRUE(std::string(e.what()).starts_with("Error!!! ptr is null, line: ")) << e.what();
        EXPECT_TRUE(std::string(e.what()).ends_with(" func: nullAccess")) << e.what();
    }

    auto guarded = [](auto&& body) {
        try {
            body();
        } catch (...) {
            // The macro is given no exception object, so it has to run inside the handler, where
            // the current exception can still be found.
            SYNC_SDK_LOG_CAUGHT();
        }
    };
    guarded([] { nullAccess(); });
    guarded([] { throw std::runtime_error("disk gone"); });
    guarded([] { throw 42; });

    const auto lines = logLines();
    auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != l.npos; });
    };
    // One, although nullAccess() ran twice: the first exception was caught by the test itself and
    // never reached the logging handler.
    EXPECT_EQ(count("Exception!!!! Error!!! ptr is null, line: "), 1);
    EXPECT_EQ(count("(syncSDK_test.cpp:") > 0, true) << "handler lines carry the caller's prefix";
    EXPECT_EQ(count("Exception!!!! disk gone"), 1);
    // The third line comes from the thrown int, which has no what() text but must still be logged.
    EXPECT_EQ(count("Exception!!!!"), 3);
}

// Each field gets a value unlike its default first, so that one forgotten by clear() shows up.
TEST(SyncInfo, ClearKeepsTheSettingsAndEqualsAFreshResult) {
    SyncInfo info;
    info.syncSetting.syncType = SyncType::TC_Date;
    info.maxGroupID = 4;
    info.exactStartTime = sync_timecode::Time(3600, 1);
    info.exactLength = sync_timecode::Time(10, 1);
    info.startTime = 3600.0;
    info.length = 10.0;
    info.videoSyncTracks.push_back({SyncFileInfo{}});
    info.audioSyncTracks.push_back({SyncFileInfo{}});
    info.fileInfoMap["/a.wav"] = std::make_shared<MediaFileInfo>();
    info.layoutGroups.push_back(std::make_shared<LayoutGroup>());
    info.syncMap["key"].push_back(std::make_shared<SyncGroup>());
    info.iffyFiles[1] = {"/a.wav"};

    // Taken before clear() to show that emptying the original leaves an earlier copy with its
    // contents.
    const SyncInfo copy = info;
    info.clear();

    EXPECT_EQ(info.syncSetting.syncType, SyncType::TC_Date);
    SyncInfo fresh;
    fresh.syncSetting = info.syncSetting;
    EXPECT_EQ(info.maxGroupID, fresh.maxGroupID);
    EXPECT_EQ(info.exactStartTime, fresh.exactStartTime);
    EXPECT_EQ(info.exactLength, fresh.exactLength);
    EXPECT_EQ(info.startTime, 0.0);
    EXPECT_EQ(info.length, 0.0);
    EXPECT_TRUE(info.videoSyncTracks.empty() && info.audioSyncTracks.empty() && info.fileInfoMap.empty() &&
                info.layoutGroups.empty() && info.syncMap.empty() && info.iffyFiles.empty());
    EXPECT_EQ(copy.layoutGroups.size(), 1u) << "a result handed out keeps its blocks";

    const SyncGroup group;
    // A new group has -1 for start and length, whereas a cleared SyncInfo has 0, so the two cannot
    // share one test for "not set".
    EXPECT_EQ(group.startTime, -1.0);
    EXPECT_EQ(group.length, -1.0);
    EXPECT_EQ(group.startPos, 0.0);
    const SyncFileInfo segment;
    EXPECT_EQ(segment.sourceTrackId, 1);
    EXPECT_EQ(segment.audioTrackId, 0);
}

// The two records are linked to each other's take through the engine. Once the block ends, the
// test holds only weak pointers, so a record still alive after dropEngine() would be kept by
// something else, such as a cycle of owning links.
TEST_F(EngineTest, DestroyingTheEngineReleasesLinkedRecords) {
    std::weak_ptr<MediaFileInfo> first, second;
    {
        auto a = engine_test::audioRecord("/take1/a.wav", "REC2", "2024-05-01 10:20:30", "10:00:00:00");
        auto b = engine_test::audioRecord("/take1/b.wav", "REC2", "2024-05-01 10:20:30");
        first = a;
        second = b;
        engine().injectFileInfoForTesting(a);
        engine().injectFileInfoForTesting(b);
        ASSERT_TRUE(b->isLinked);
    }
    dropEngine();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    EXPECT_TRUE(logged("~SyncSDK"));
}

}  // namespace
