/*
 * Runs the sync core on small made-up file lists and checks the exact rational times, track names
 * and group IDs that come out. A test usually adds files to an Engine, takes its state, calls sync
 * with a type number and reads both the returned SyncInfo and what the run left in the engine and
 * its files. The type selects the grouping key: 0 puts the files under one key, 1 goes by date, 2
 * by user bits and 3 by reel. Later tests compare the indexed walks with the plain ones on random
 * files, log lines included, so a change to one walk has to keep the other's output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "audioTracks.h"
#include "groupCommands.h"
#include "spanIndex.h"
#include "support/logCapture.h"
#include "syncFixture.h"
#include "syncMap.h"
#include "syncOverlap.h"
#include "syncRun.h"
#include "timecodeLayout.h"

using namespace sync_test;
namespace ks = keelwork_sync;

namespace {

// "HH:MM:SS:FF" of a whole number of frames at 25 fps.
std::string tc25(int64_t frames) {
    char buf[32];
    // An hour has 90000 frames at 25 fps and a minute 1500. Frame 1523 gives minute 1, second 0
    // and frame 23: "00:01:00:23". Hours are not wrapped at 24.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d", int(frames / 90000), int(frames / 1500 % 60),
                  int(frames / 25 % 60), int(frames % 25));
    return buf;
}
// Adding 0.5 before the cut rounds a time that is not negative to the nearest frame: 1.5 seconds
// is 37.5 frames and becomes frame 38, "00:00:01:13".
std::string tcs(double seconds) { return tc25(static_cast<int64_t>(seconds * 25 + 0.5)); }

// The audio-track walk's log lines, without their "[function](file:line): " heads.
std::string walkLines(const std::string& log) {
    std::istringstream in(log);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        // Other log lines are dropped, so messages added elsewhere in a run do not disturb the
        // comparison unless they contain one of these three texts.
        if (line.find("overlapping") == std::string::npos && line.find("audioTrackID") == std::string::npos &&
            line.find("Tracks not find") == std::string::npos) {
            continue;
        }
        out += line.substr(line.find("): ") + 3) + "\n";
    }
    return out;
}

// Keeps the order of the files, so comparing two results also checks the sorting.
std::vector<std::string> paths(const std::vector<FilePtr>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f->sourceURL);
    return out;
}

}  // namespace

// File a covers frames 0 to 50. A start at frame 48 shares two frames and counts as overlap; a
// start at frame 49 shares one and does not. Both argument orders must agree.
TEST(SyncOverlap, FramesOfTheFasterRateDecide) {
    Engine e;
    auto s = e.state();
    auto a = movie("/a", "00:00:00:00", 2.0);
    struct Case {
        std::string bStart;
        bool overlap;
    } cases[] = {{"00:00:01:23", true}, {"00:00:01:24", false}, {"00:00:02:00", false}};
    for (const auto& c : cases) {
        auto b = movie("/b", c.bStart, 2.0);
        EXPECT_EQ(ks::hasIntersection(s, a, b), c.overlap) << c.bStart;
        EXPECT_EQ(ks::hasIntersection(s, b, a), c.overlap) << c.bStart;
    }
    // 1.5 frames of 25 fps (2 frames at 60 fps, the faster rate, whichever comes first).
    auto slow = movie("/slow", "00:00:00:00", 1.0);
    // Starts at frame 57 of 60, which leaves 3 frames at 60 fps before the slow file ends at one
    // second. That is 1.25 frames at 25 fps, a single whole frame, which the cases above refuse;
    // counting at the faster rate makes it an overlap.
    auto fast = record("/fast", MediaFileType::Movie, "00:00:00:57", 60.0f, 1.0);
    EXPECT_EQ(ks::pairRate(*slow, *fast).num, 60);
    EXPECT_EQ(ks::pairRate(*fast, *slow).num, 60);
    EXPECT_TRUE(ks::hasIntersection(s, slow, fast));
    // Without a rate a file counts as 24/1.
    auto none = movie("/none", "", 1.0);
    EXPECT_EQ(ks::rateOrDefault(*none).num, 24);
}

// The timecodes are identical, so the dates alone decide: three hours apart is too far, and
// exactly two hours is still accepted.
TEST(SyncOverlap, DatesMustCorrespondUnderTcDate) {
    Engine e;
    e.setting.syncType = SyncType::TC_Date;
    auto a = movie("/a", "10:00:00:00", 60);
    auto b = movie("/b", "10:00:00:00", 60);
    // The state is taken before the dates are filled in, so it has to refer to the engine's date
    // map; with a copy, the two-hour case could not come out true.
    auto s = e.state();
    e.creationDates["/a"] = sync_date::parse("2024-05-01T10:00:00Z");
    for (auto [date, expected] : {std::pair{"2024-05-01T13:00:00Z", false},
                                  std::pair{"2024-05-01T12:00:00Z", true}}) {
        e.creationDates["/b"] = sync_date::parse(date);
        EXPECT_EQ(ks::hasIntersection(s, a, b), expected) << date;
    }
    e.creationDates.erase("/b");  // imported after the last sync: logged, false
    EXPECT_FALSE(ks::hasIntersection(s, a, b));
}

// B covers 0 to 10 seconds, a covers 20 to 30, and 10.mov covers 9 to 21. The first two do not
// meet, but 10.mov overlaps both, so all three must end in one group whatever order they are
// visited in.
TEST(SyncMap, GroupsByOverlapAndMergesBridgedGroups) {
    Engine e;
    e.add(movie("/m/B.mov", tcs(0), 10));
    e.add(movie("/m/a.mov", tcs(20), 10));
    e.add(movie("/m/10.mov", tcs(9), 12));  // bridges the two
    e.add(movie("/m/2.mov", "", 5));        // no timecode: alone
    e.add(movie("/m/3.mov", "", 5));
    auto s = e.state();
    ks::makeSyncMap(s, 0);
    // Making the map also sorts the engine's file list by path, byte by byte: digits come first,
    // then capitals, then small letters, which puts B before a.
    EXPECT_EQ(paths(e.fileList),
              (std::vector<std::string>{"/m/10.mov", "/m/2.mov", "/m/3.mov", "/m/B.mov", "/m/a.mov"}));
    const auto& groups = e.result.syncMap.at("default");
    // The bridged group, and one group for each of the two files without timecode.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(paths(groups[0]->group),
              (std::vector<std::string>{"/m/10.mov", "/m/B.mov", "/m/a.mov"}));
    EXPECT_EQ(groups[0]->exactStartTime, Time(0, 1));
    // The group runs from its earliest start to its latest end, 0 to 30, although no single file
    // is that long.
    EXPECT_EQ(groups[0]->exactLength, Time(30, 1));
    EXPECT_EQ(groups[0]->startTime, -1.0);
    for (const auto& f : e.fileList) {
        EXPECT_FALSE(f->isSync);
        // The link must hold both ways: the group a file points to lists that file.
        EXPECT_TRUE(std::count(f->syncGroup->group.begin(), f->syncGroup->group.end(), f));
    }
}

TEST(SyncMap, KeysOfTheSyncTypes) {
    auto f = movie("/x", "01:00:00:00", 10);
    f->timeCode.fileUbits = "12:34:56:78";
    f->timeCode.audioUbits = "99.88.77.66";
    f->timeCode.audioTC = "01:00:0";  // malformed: the file user bits count
    f->isPreferenceAudioTC = true;
    f->reelOrTape = "A001";
    EXPECT_EQ(ks::getSyncMapKey(0, f), "default");
    EXPECT_EQ(ks::getSyncMapKey(7, f), "default");
    EXPECT_EQ(ks::getSyncMapKey(1, f), "date");
    EXPECT_EQ(ks::getSyncMapKey(2, f), "12345678");
    f->timeCode.audioTC = "01:00:00:00";
    EXPECT_EQ(ks::getSyncMapKey(2, f), "99887766");
    EXPECT_EQ(ks::getSyncMapKey(3, f), "A001");
    EXPECT_EQ(ks::getSyncMapKey(0, nullptr), "default");
}

// a covers 0 to 100 and b covers 40 to 60 in the same group, so a is split around b: 0 to 40
// before it, then 60 to 100 after it. c has another group ID and therefore gets its own track,
// leaving a uncut where the two overlap.
TEST(TimecodeLayout, LaterMovieCutsEarlierOnItsGroupTrack) {
    Engine e;
    e.add(movie("/a.mov", tcs(0), 100, 1));
    e.add(movie("/b.mov", tcs(40), 20, 1));
    e.add(movie("/c.mov", tcs(0), 10, 2));
    auto s = e.state();
    auto info = ks::sync(s, 0);
    ASSERT_EQ(info.videoSyncTracks.size(), 2u);
    const auto& v = info.videoSyncTracks[0];
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].fileInfo->file, "a.mov");
    EXPECT_EQ(v[0].exactLength, Time(40, 1));
    EXPECT_EQ(v[1].fileInfo->file, "b.mov");
    EXPECT_EQ(v[1].exactStartPos, Time(40, 1));
    EXPECT_EQ(v[2].fileInfo->file, "a.mov");
    // The second piece resumes where b ends. As a starts at zero, its source position there equals
    // its timeline position, 60.
    EXPECT_EQ(v[2].exactSourceIn, Time(60, 1));
    EXPECT_EQ(v[2].exactStartPos, Time(60, 1));
    EXPECT_EQ(v[2].sourceIn, 60.0);
    EXPECT_EQ(e.registry["/c.mov"]->videoTrackNum, 2);
    EXPECT_TRUE(info.iffyFiles.empty());
}

TEST(TimecodeLayout, LinearModeKeepsGapsOtherwiseClosed) {
    for (bool linear : {true, false}) {
        Engine e;
        e.setting.isLinearTimeMode = linear;
        e.add(movie("/a.mov", "10:00:00:00", 600, 1));
        e.add(movie("/b.mov", "11:00:00:00", 600, 1));
        auto s = e.state();
        auto info = ks::sync(s, 0);
        ASSERT_EQ(info.videoSyncTracks.at(0).size(), 2u);
        // b begins one hour after a but a lasts only 600 seconds. Linear mode keeps the hour,
        // 3600; otherwise b moves up to the end of a, at 600.
        EXPECT_EQ(info.videoSyncTracks[0][1].exactStartPos, Time(linear ? 3600 : 600, 1));
        // Closing the gap leaves the start of the timeline alone: 10:00:00:00 is 36000 seconds in
        // both modes.
        EXPECT_EQ(info.exactStartTime, Time(36000, 1));
        ASSERT_EQ(info.layoutGroups.size(), 2u);
        EXPECT_EQ(info.layoutGroups[1]->segments.size(), 1u);
    }
}

TEST(DateSync, RecordingsThreeHoursApartAreSeparateTwoHoursApartJoin) {
    for (auto [secondDate, groups] : {std::pair{"2024-05-01T13:00:00Z", 2u},
                                      std::pair{"2024-05-01T12:00:00Z", 1u}}) {
        Engine e;
        auto a = movie("/a.mov", "10:00:00:00", 60, 1);
        // The sound starts ten seconds into the movie by timecode, so the two would join if their
        // dates allowed it.
        auto b = sound("/b.wav", "10:00:10:00", 60, 2);
        a->originalCreationDate = "2024-05-01T10:00:00Z";
        b->originalCreationDate = secondDate;
        e.add(a);
        e.add(b);
        auto s = e.state();
        auto info = ks::sync(s, 1);
        EXPECT_EQ(info.syncMap.at("date").size(), groups) << secondDate;
        // A file counts as synced only when it shares its group with another one, so the separated
        // movie stays unsynced.
        EXPECT_EQ(a->isSync, groups == 1u);
    }
}

// Each file lasts 60 seconds, so the packed starts are 0, 60 and 120. A timecode does not help a
// file without a date: c still goes after the dated ones.
TEST(DateSync, DaysFollowOneAnotherAndUndatedFilesGoLast) {
    Engine e;
    auto a = movie("/a.mov", "", 60, 1);
    auto b = movie("/b.mov", "", 60, 1);
    auto c = movie("/c.mov", "10:00:00:00", 60, 1);  // timecode but no date
    a->originalCreationDate = "2024-05-01 09:00:00";
    b->originalCreationDate = "2024-05-03 09:00:00";
    for (auto f : {a, b, c}) e.add(f);
    auto s = e.state();
    ks::sync(s, 1);
    EXPECT_EQ(e.dateLayoutStarts.at("/a.mov"), Time(0, 1));
    EXPECT_EQ(e.dateLayoutStarts.at("/b.mov"), Time(60, 1));  // more than a day: packed
    EXPECT_EQ(e.dateLayoutStarts.at("/c.mov"), Time(120, 1));
    EXPECT_EQ(e.result.layoutGroups.size(), 3u);
}

// a and b share a key but lie at 100 and 200 seconds, so they form two groups under it. The 90
// seconds between them are closed: a takes 0 to 10, b takes 10 to 15 and c, under the second key,
// takes 15 to 22.
TEST(UbitsAndSoundrollSync, KeysArePlacedEndToEnd) {
    Engine e;
    auto a = movie("/a.mov", tcs(100), 10, 1);
    auto b = movie("/b.mov", tcs(200), 5, 1);
    auto c = movie("/c.mov", tcs(0), 7, 2);
    a->timeCode.fileUbits = b->timeCode.fileUbits = "11:11:11:11";
    c->timeCode.fileUbits = "22:22:22:22";
    a->reelOrTape = b->reelOrTape = "A001";
    c->reelOrTape = "A002";
    for (auto f : {a, b, c}) e.add(f);
    // The user bits and the reels divide the files in the same way, so both types must give the
    // same layout, the second one on files that were already synced once.
    for (int type : {2, 3}) {
        auto s = e.state();
        auto info = ks::sync(s, type);
        ASSERT_EQ(info.layoutGroups.size(), 3u) << type;
        EXPECT_EQ(info.layoutGroups[1]->exactStartPos, Time(10, 1));
        EXPECT_EQ(info.layoutGroups[2]->exactStartPos, Time(15, 1));
        EXPECT_EQ(info.exactLength, Time(22, 1));
        // The timeline starts at the timecode of the file laid out first, 100, and not at the
        // lowest one, which is c's 0.
        EXPECT_EQ(info.exactStartTime, Time(100, 1));
        EXPECT_EQ(a->videoTrackNum, 1);
        EXPECT_EQ(c->videoTrackNum, 2);
    }
}

// A track name starts with the group ID and the channel count, so a stereo file of group 3 goes to
// "3_2". When the time there is taken, "_1" is added and the next name is tried, until a track has
// room.
TEST(AudioTracks, CollidingFilesMoveToSuffixedTracks) {
    Engine e;
    e.setting.syncType = SyncType::TC_Ubits;
    auto s = e.state();
    ks::AudioTrackMap map(s);
    auto place = [&](const FilePtr& f) {
        SyncFileInfo seg;
        seg.fileInfo = f;
        map.configurationAudioTrack(seg);
    };
    keelwork_test::LogCapture log;
    Log::g_log->set_pattern("%v");
    place(sound("/1.wav", tcs(0), 10, 3));
    place(sound("/2.wav", tcs(5), 10, 3));
    place(sound("/3.wav", tcs(6), 10, 3));
    // The collision with 1.wav on the unsuffixed track leaves no line; only collisions on tracks
    // with a suffix are logged. So 2.wav shows just its new track, while 3.wav first reports
    // 2.wav.
    EXPECT_EQ(walkLines(log.text()),
              "/2.wav audioTrackID: 1 audioGroupID: 3_2_1 neTrack: true\n"
              "/3.wav overlapping /2.wav \n"
              "/3.wav audioTrackID: 1 audioGroupID: 3_2_1_1 neTrack: true\n");
    place(sound("/4.wav", tcs(30), 10, 3));  // follows without overlap
    // Its first track fits on "3_2". Its second is named "3_2_1" from the outset, the same name
    // 2.wav reached by colliding, and fits there because 50 seconds is past the end of 2.wav.
    place(sound("/5.wav", tcs(50), 10, 3, 2));
    const auto& t = map.tracks();
    EXPECT_EQ(paths({t.at("3_2")[0].fileInfo, t.at("3_2")[1].fileInfo, t.at("3_2")[2].fileInfo}),
              (std::vector<std::string>{"/1.wav", "/4.wav", "/5.wav"}));
    EXPECT_EQ(t.at("3_2_1").size(), 2u);  // 2.wav, then the second track of 5.wav
    EXPECT_EQ(t.at("3_2_1_1").at(0).fileInfo->sourceURL, "/3.wav");
    EXPECT_EQ(t.at("3_2")[0].sourceTrackId, 2);
    EXPECT_EQ(t.at("3_2")[0].audioTrackId, 1);
    // The second track comes after the two channels of the first, so its source number is 2 + 2 =
    // 4, while audioTrackId merely counts tracks.
    EXPECT_EQ(t.at("3_2_1")[1].sourceTrackId, 4);  // 1 + 1 + 2
    EXPECT_EQ(t.at("3_2_1")[1].audioTrackId, 2);
}

// A walk reaches a track that was made, under the same name, by another file before the
// track leading to it existed: channel names ending in "_" give names that meet that way.
TEST(AudioTracks, WalkPassesTracksMadeBeforeTheTrackBeforeThem) {
    for (ks::WalkMode walk : {ks::WalkMode::Plain, ks::WalkMode::Indexed}) {
        Engine e;
        e.walk = walk;
        e.setting.syncType = SyncType::TC_Ubits;
        auto s = e.state();
        ks::AudioTrackMap map(s);
        keelwork_test::LogCapture log;
        Log::g_log->set_pattern("%v");
        auto place = [&](const FilePtr& f) {
            SyncFileInfo seg;
            seg.fileInfo = f;
            map.configurationAudioTrack(seg);
        };
        auto g = sound("/g.wav", tcs(0), 10, 1, 2);
        // The channel names go in front of the group ID and channel count: "7_5_" followed by
        // "1_2" is "7_5_1_2". The second track has one channel and the suffix of a second track,
        // which gives "7_5_1_1_1".
        g->channelNames = {"7", "5_"};
        g->audioTracks[1].channelCount = 1;
        place(g);  // 7_5_1_2 and 7_5_1_1_1
        // The four files cover the same ten seconds, so each one has to go a step further than the
        // one before. h4 finds h1, h2 and h3 on the first three tracks, then g on "7_5_1_1_1",
        // which existed before the tracks leading to it, and only then makes its own.
        for (const char* h : {"/h1.wav", "/h2.wav", "/h3.wav", "/h4.wav"}) {
            auto f = sound(h, tcs(1), 10, 7);
            f->audioTracks[0].channelCount = 5;
            place(f);  // 7_5, then 7_5_1, 7_5_1_1 and through g's track to 7_5_1_1_1_1
        }
        const auto& t = map.tracks();
        ASSERT_EQ(t.count("7_5_1_1_1_1"), 1u) << int(walk);
        EXPECT_EQ(t.at("7_5_1_1_1_1").at(0).fileInfo->sourceURL, "/h4.wav");
        // The track g made must still hold g alone: the walk passes it and adds nothing.
        EXPECT_EQ(t.at("7_5_1_1_1").size(), 1u);
        EXPECT_NE(walkLines(log.text()).find("/h4.wav overlapping /h3.wav \n/h4.wav overlapping /g.wav \n"),
                  std::string::npos)
            << log.text();
    }
}

TEST(AudioLanes, OverlappingSegmentsMoveToNewTracks) {
    auto seg = [](const std::string& path, int start, int length) {
        SyncFileInfo s;
        s.fileInfo = sound(path, "", length);
        s.exactStartPos = Time(start, 1);
        s.exactLength = Time(length, 1);
        return s;
    };
    std::vector<std::vector<SyncFileInfo>> tracks{
        {seg("/c", 10, 10), seg("/a", 0, 10), seg("/b", 5, 10), seg("/z", 7, 0)}};
    ks::separateOverlappingAudioTracks(tracks);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].size(), 3u);
    // Being second also shows that the track is sorted by start: a at 0, z at 7, c at 10.
    EXPECT_EQ(tracks[0][1].fileInfo->sourceURL, "/z");  // zero length stays on the track
    EXPECT_EQ(tracks[1].at(0).fileInfo->sourceURL, "/b");
}

TEST(GroupCommands, ConflictsOffsetsAndNewGroups) {
    Engine e;
    auto a = movie("/a.mov", tcs(0), 10);
    auto b = movie("/b.mov", tcs(5), 10, 3);
    auto c = movie("/c.mov", tcs(10), 10, 3);  // touches a
    for (auto f : {a, b, c}) e.add(f);
    auto s = e.state();
    ks::sync(s, 0);
    // b overlaps a by five seconds and is reported, followed by the asked file itself. c only
    // touches a and is left out. With false as the last argument, a conflict leaves the group ID
    // unchanged.
    EXPECT_EQ(ks::setGroupID(s, a, "/a.mov", 3, false),
              (std::vector<std::string>{"/b.mov", "/a.mov"}));
    EXPECT_EQ(a->groupID, 0);
    // With true the ID is set in spite of the conflict, and the same two paths are still returned.
    // The counter rises to the ID the user chose.
    EXPECT_EQ(ks::setGroupID(s, a, "/a.mov", 3, true).size(), 2u);
    EXPECT_EQ(a->groupID, 3);
    EXPECT_EQ(e.groupCounter, 3);
    EXPECT_TRUE(ks::setGroupID(s, nullptr, "/none", 9, false).empty());

    // Set directly, behind the counter's back: the counter is still 3, yet the new group must be
    // 8, one above the highest ID a file uses.
    c->groupID = 7;
    ks::createNewSyncGroup(s, "/a.mov");
    EXPECT_EQ(a->groupID, 8);
    // A path that is not imported changes no file but still uses up an ID, so the counter goes
    // from 8 to 9.
    ks::createNewSyncGroup(s, "/not-imported");
    EXPECT_EQ(e.groupCounter, 9);
    ks::setGroupIDOff(a, "/a.mov");
    EXPECT_EQ(a->groupID, 0);
    // Taking a file out of its group does not lower the counter, so the IDs handed out are not
    // reused.
    EXPECT_EQ(e.groupCounter, 9);

    // An offset moves the file on the timeline by exactly its milliseconds.
    const Time before = a->getSyncTime();
    EXPECT_TRUE(ks::setOffsetTime(a, "/a.mov", -1234));
    EXPECT_EQ(a->getSyncTime(), before - Time(1234, 1000));
    EXPECT_FALSE(ks::setOffsetTime(nullptr, "/x", 5));
    auto ntsc = movie("/n.mov", "00:00:00;00", 10, 0, 29.97f);
    EXPECT_FALSE(ks::setOffsetTime(ntsc, "/n.mov", INT64_MAX));  // frame count overflows
    // A refused offset must leave the old value in place.
    EXPECT_EQ(ntsc->offsetTime, 0);
}

TEST(GroupCommands, AutomaticIdsStayOutOfUserGroups) {
    Engine e;
    auto a = movie("/a.mov", "", 10);
    e.add(a);
    auto s = e.state();
    ks::createNewSyncGroup(s, "/a.mov");  // the user's group 1
    EXPECT_EQ(a->groupID, 1);
    // The user's group 1 is in no automatic key, so the registry has to be searched too for the
    // next free ID.
    EXPECT_EQ(ks::nextAutomaticGroupID(e.groupKeyIDs, e.registry), 2);
    // An automatic key whose files are gone still owns its ID.
    e.groupKeyIDs["CAM-h264"] = 5;
    // No file has ID 5, but the key map holds it, so the new user group becomes 6.
    ks::createNewSyncGroup(s, "/a.mov");
    EXPECT_EQ(a->groupID, 6);
}

// The file carries two timecodes an hour apart. Switching the preference and syncing again must
// move it from 3600 to 7200 seconds, so the start may not be kept from the earlier run.
TEST(GroupCommands, PreferenceChoosesWhichTimecodePlacesTheFile) {
    Engine e;
    auto cam = movie("/cam.mov", "01:00:00:00", 60, 1);
    cam->timeCode.audioTC = "02:00:00:00";
    cam->timeCode.audioTcFPS = 25.0f;
    e.add(cam);
    auto s = e.state();
    ks::setPreferenceAudioTC(cam, "/cam.mov", false);
    EXPECT_EQ(ks::sync(s, 0).exactStartTime, Time(3600, 1));
    ks::setPreferenceAudioTC(cam, "/cam.mov", true);
    EXPECT_EQ(ks::sync(s, 0).exactStartTime, Time(7200, 1));
}

// a, b and c overlap one another in group 2, and d starts at 30, after c ends at 16. The first of
// the overlapping files keeps its place and is not listed; only b and c are.
TEST(Iffy, ReportedPerGroupAndResolvedByNewGroups) {
    Engine e;
    e.add(movie("/a.mov", tcs(0), 10, 2));
    e.add(movie("/b.mov", tcs(5), 10, 2));
    e.add(movie("/c.mov", tcs(6), 10, 2));
    e.add(movie("/d.mov", tcs(30), 10, 2));  // apart from the others
    e.add(sound("/s.wav", tcs(0), 40, 9));
    auto s = e.state();
    auto info = ks::sync(s, 2);
    ASSERT_EQ(info.iffyFiles.size(), 1u);
    EXPECT_EQ(info.iffyFiles.at(2), (std::vector<std::string>{"/b.mov", "/c.mov"}));
    // The same files under type 0 give no report, so the list depends on the sync type as well as
    // on the overlap.
    EXPECT_TRUE(ks::sync(s, 0).iffyFiles.empty());

    info = ks::sync(s, 2);
    // The lookup answers null for a path that is not registered. resolveIffy puts b and c into
    // different groups, because they overlap each other as well as a.
    ks::resolveIffy(s, info.iffyFiles, [&](const std::string& p) {
        auto it = e.registry.find(p);
        return it == e.registry.end() ? nullptr : it->second;
    });
    EXPECT_NE(e.registry["/b.mov"]->groupID, e.registry["/c.mov"]->groupID);
    EXPECT_TRUE(ks::sync(s, 2).iffyFiles.empty());
}

// The failure shows up as an empty result rather than a partly filled one: tracks, groups, map and
// length must all be at their defaults, so a caller can tell it by the missing tracks.
TEST(SyncRun, FailedRunHandsOutAnEmptyResult) {
    Engine e;
    auto a = movie("/a.mov", "10:00:00:00", 60, 1);
    auto b = movie("/b.mov", "10:00:00:00", -5, 1);  // a negative duration breaks the layout
    a->originalCreationDate = b->originalCreationDate = "2024-05-01 10:00:00";
    e.add(a);
    e.add(b);
    auto s = e.state();
    const SyncInfo info = ks::sync(s, 1);
    EXPECT_TRUE(info.videoSyncTracks.empty());
    EXPECT_TRUE(info.layoutGroups.empty());
    EXPECT_TRUE(info.syncMap.empty());
    EXPECT_EQ(info.exactLength, Time{});
}

TEST(SyncRun, CancelUngroupsAndRestartsAutomaticGroups) {
    Engine e;
    e.add(movie("/a.mov", tcs(0), 10, 4));
    // Sets up ID 4 in the three places that hold group IDs: the file, the key map and the counter.
    // Cancelling has to reset all three, or a later automatic group could start from a stale
    // number.
    e.groupKeyIDs["k"] = 4;
    e.groupCounter = 4;
    auto s = e.state();
    ks::sync(s, 0);
    ks::cancelSync(s);
    EXPECT_EQ(e.registry["/a.mov"]->groupID, 0);
    EXPECT_EQ(e.groupCounter, 1);
    EXPECT_TRUE(e.groupKeyIDs.empty());
    EXPECT_TRUE(e.result.videoSyncTracks.empty());
}

// Queries in time order, in any order, between insertions and on copies and moved indexes
// find exactly the spans that overlap.
TEST(SpanIndex, FindsEveryOverlappingSpanWhateverTheOrderOfQueries) {
    // The seed is fixed, so a failure comes back with the same spans and queries on the next run.
    std::mt19937 r(5);
    std::vector<std::pair<int, int>> spans;
    ks::SpanIndex<size_t> index;
    auto check = [&](const ks::SpanIndex<size_t>& idx, int start, int end) {
        std::vector<size_t> found;
        idx.overlapping(Time(start, 1), Time(end, 1), [&](size_t i) { found.push_back(i); });
        // The index may report its hits in any order, so they are sorted before the comparison.
        std::sort(found.begin(), found.end());
        std::vector<size_t> expected;
        for (size_t i = 0; i < spans.size(); ++i) {
            // The expected answer comes from a plain scan over all spans. Both comparisons are
            // strict, so a span of 10 to 20 is not found by a query that starts at 20.
            if (spans[i].first < end && start < spans[i].second) expected.push_back(i);
        }
        EXPECT_EQ(found, expected) << start << " " << end;
    };
    for (int i = 0; i < 300; ++i) {
        const int start = int(r() % 2000);
        // Most spans are 1 to 20 long, but each fiftieth may reach 300. Such a span can still
        // cover a query that lies far behind its start, past many shorter ones.
        spans.emplace_back(start, start + 1 + int(r() % (i % 50 ? 20 : 300)));
        // Added after the span is stored, so the value is the span's own position in the list that
        // the plain scan uses.
        index.add(Time(spans.back().first, 1), Time(spans.back().second, 1), spans.size() - 1);
        const int q = i % 3 ? i * 6 : int(r() % 2000);  // mostly forward, sometimes anywhere
        check(index, q, q + 1 + int(r() % 40));
    }
    // The copy is made before the move and index is not used afterwards. Both must answer on their
    // own, here from the latest time back to the earliest.
    ks::SpanIndex<size_t> copy = index;
    ks::SpanIndex<size_t> moved = std::move(index);
    for (int q = 1990; q >= 0; q -= 7) {
        check(copy, q, q + 5);
        check(moved, q, q + 5);
    }
}

// The indexed walks must give the straightforward walks' result exactly, and a re-sync the
// same result again.
TEST(SyncRun, IndexedWalksMatchPlainWalksAndRepeat) {
    std::mt19937 rng(7);
    auto make = [&](Engine& e, unsigned seed) {
        std::mt19937 r(seed);
        for (int i = 0; i < 160; ++i) {
            const int kind = r() % 4;
            const int64_t start = r() % (25 * 600);
            const double length = 1 + r() % 120;
            const int16_t group = static_cast<int16_t>(r() % 4);
            // The random number in front makes path order differ from the order of adding, and the
            // counter at the end keeps paths unique when that number repeats.
            const std::string path = "/s/" + std::to_string(r() % 1000) + "_" + std::to_string(i);
            // A quarter of the files are sound and a quarter are movies without timecode, on
            // average; the rest are movies with one.
            FilePtr f = kind == 0 ? sound(path + ".wav", tc25(start), length, group, 1 + r() % 2)
                        : kind == 3 ? movie(path + ".mov", "", length, group)
                                    : movie(path + ".mov", tc25(start), length, group);
            f->timeCode.fileUbits = std::to_string(r() % 3);
            f->reelOrTape = "R" + std::to_string(r() % 3);
            // About one file in five stays undated, which exercises the placing of undated files
            // under type 1.
            if (r() % 5) {
                // Round the clock over three days, so that dates two hours apart straddle midnight.
                char date[32];
                std::snprintf(date, sizeof date, "2024-05-0%d %02d:%02d:00", 1 + int(r() % 3), int(r() % 24),
                              int(r() % 60));
                f->originalCreationDate = date;
            }
            if (kind != 0 && r() % 2) {
                AudioTrack a;
                a.sourceTrackID = 1;
                a.channelCount = 2;
                f->audioTracks.push_back(a);
            }
            e.add(f);
        }
    };
    for (int type : {0, 1, 2, 3}) {
        for (bool camera : {false, true}) {
            const unsigned seed = rng();
            Engine plain, indexed;
            plain.walk = ks::WalkMode::Plain;
            // Both engines are filled from the same seed and so hold equal files; only the walk
            // may differ.
            make(plain, seed);
            make(indexed, seed);
            plain.setting.keepCameraAudio = indexed.setting.keepCameraAudio = camera;
            auto sp = plain.state();
            auto si = indexed.state();
            const std::string expected = dump(ks::sync(sp, type));
            EXPECT_EQ(dump(ks::sync(si, type)), expected) << "type " << type;
            // The second run starts from files and state the first one already changed, so
            // anything carried over between runs shows up as a difference.
            EXPECT_EQ(dump(ks::sync(si, type)), expected) << "re-sync, type " << type;
        }
    }
}

// Sound on days that repeat their times of day: every day's recordings take a longer
// "_1" chain of audio tracks. Files of one to three tracks of one or two channels make
// track names of one file's later tracks meet the chains of others ("3_2_1" is both).
// The indexed walk must give the plain walk's tracks and log lines.
TEST(SyncRun, IndexedAudioWalksMatchPlainWalksOnRepeatingDays) {
    auto make = [](Engine& e, unsigned seed) {
        std::mt19937 r(seed);
        for (int i = 0; i < 90; ++i) {
            // Thirty files belong to each of three days, with folders named after the day.
            const int day = i / 30;
            // Starts lie within 3000 frames, two minutes, while the files last 5 to 24 seconds, so
            // thirty files a day are bound to collide.
            const int64_t start = r() % (25 * 120);
            const std::string path = "/d" + std::to_string(day) + "/" + std::to_string(i);
            FilePtr f = r() % 4 ? sound(path + ".wav", tc25(start), 5 + r() % 20, 3, 0)
                                : movie(path + ".mov", tc25(start), 5 + r() % 20, 3);
            for (int k = 0, n = 1 + int(r() % 3); k < n; ++k) {
                AudioTrack a;
                a.sourceTrackID = static_cast<int16_t>(k + 1);
                a.channelCount = 1 + int(r() % 2);
                f->audioTracks.push_back(a);
            }
            f->timeCode.fileUbits = std::to_string(r() % 2);
            f->reelOrTape = "R" + std::to_string(r() % 2);
            char date[32];
            // The minute is start / 1500, so 0 or 1, and the hour is fixed. Only the day tells the
            // recordings of different days apart.
            std::snprintf(date, sizeof date, "2024-05-0%d 10:%02d:00", 1 + day, int(start / 1500));
            f->originalCreationDate = date;
            e.add(f);
        }
    };
    std::mt19937 rng(11);
    for (int type : {1, 2, 3}) {
        const unsigned seed = rng();
        std::string expected[2];
        // The plain walk must come first, since its result and log lines are what the indexed walk
        // is compared with.
        for (ks::WalkMode walk : {ks::WalkMode::Plain, ks::WalkMode::Indexed}) {
            Engine e;
            e.walk = walk;
            // Lets the movies' own audio tracks take part in the walks beside the sound files.
            e.setting.keepCameraAudio = true;
            make(e, seed);
            keelwork_test::LogCapture log;
            Log::g_log->set_pattern("%v");
            auto s = e.state();
            const std::string result = dump(ks::sync(s, type));
            const std::string lines = walkLines(log.text());
            if (walk == ks::WalkMode::Plain) {
                // Guards the test itself: if the files did not collide, the two walks would agree
                // without having been tried.
                EXPECT_NE(lines.find("overlapping"), std::string::npos) << "type " << type;
                expected[0] = result;
                expected[1] = lines;
                continue;
            }
            EXPECT_EQ(result, expected[0]) << "type " << type;
            EXPECT_EQ(lines, expected[1]) << "type " << type;
        }
    }
}
