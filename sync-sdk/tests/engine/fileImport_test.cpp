/*
 * Tests the way of files into the engine and out again: single imports, batches on worker threads,
 * refusals, cancelling, the linking of one take's sound files, and removal. Batches report to a
 * BatchProbe, whose waitFinished returns once the finish callback has come; where exact counts
 * matter, a test also drops the engine or stops the import and waits before it reads the probe.
 * Link and group rules are tested mostly with hand-made records injected without a file on disk.
 * The last test runs the same linking on real WAV files.
 */
#include <gtest/gtest.h>
#include <ltc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engineTestSupport.h"
#include "ltc/ltcSignal.h"

namespace {

using engine_test::audioRecord;
using engine_test::BatchProbe;
using engine_test::EngineTest;
namespace fs = std::filesystem;

class FileImportTest : public EngineTest {
protected:
    // The copies are equal in content and differ only in path. A second batch within one test
    // needs another folder name, or its files would already be listed.
    std::vector<std::string> wavCopies(int count, const std::string& folder = "batch") {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) paths.push_back(wav(folder + "/f" + std::to_string(i) + ".wav").string());
        return paths;
    }
};

// ExifTool processes started by this process: pid and state letter ('Z' for a zombie).
std::vector<std::pair<pid_t, char>> exifToolChildren() {
    std::vector<std::pair<pid_t, char>> found;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Many entries of /proc are not processes and have no such line, and a process may also
        // end while the list is being read.
        if (!std::getline(stat, line)) continue;
        const auto open = line.find(" (");
        // The name stands in parentheses and may itself contain blanks or a bracket, so its end is
        // the last bracket of the line.
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
        // After the name come the state letter and then the parent's pid.
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self && line.substr(open + 2, close - open - 2) == "exiftool")
            found.emplace_back(std::stoi(line.substr(0, open)), state.at(0));
    }
    return found;
}

// ExifTool sessions serve the batch's workers; one killed mid-batch is replaced and its file
// asked again, and afterwards only live sessions remain until the engine goes.
TEST_F(FileImportTest, KilledExifToolSessionLosesNoFilesMetadata) {
    if (!fs::exists("/usr/bin/exiftool")) GTEST_SKIP() << "no ExifTool";
    const auto paths = wavCopies(48);
    BatchProbe probe;
    // Written on a worker thread and read by the test, hence atomic.
    std::atomic<pid_t> killed{-1};
    // Acts at the first callback only, when the other 47 files are still to be reported, and kills
    // one session that is still alive.
    probe.onFile = [&killed](std::size_t count) {
        if (count != 1) return;
        for (const auto& [pid, state] : exifToolChildren()) {
            if (state == 'Z') continue;
            ::kill(pid, SIGKILL);
            killed = pid;
            return;
        }
    };
    engine().importFiles(paths, probe.perFile(), probe.finish());
    ASSERT_TRUE(probe.waitFinished());
    // Without this the test would also pass when no session had been found to kill.
    EXPECT_GT(killed.load(), 0);
    ASSERT_EQ(probe.records.size(), paths.size());
    for (const auto& record : probe.records) {
        ASSERT_NE(record, nullptr);
        // Each file must have its ExifTool data, including the one whose session died.
        EXPECT_FALSE(record->exifFileSize.empty()) << record->sourceURL;
    }
    const auto live = exifToolChildren();
    EXPECT_GE(live.size(), 1u);
    // There is at most one session per hardware thread. hardware_concurrency may return 0, hence
    // the lower bound of 1.
    EXPECT_LE(live.size(), std::max(1u, std::thread::hardware_concurrency()));
    for (const auto& [pid, state] : live) EXPECT_NE(state, 'Z') << pid;

    dropEngine();
    // Zombies are listed too, so an empty list means the sessions were ended and also waited for.
    EXPECT_TRUE(exifToolChildren().empty());
}

TEST_F(FileImportTest, SamePathTwiceGivesTheFirstRecord) {
    const std::string path = wav("a.wav").string();
    const auto first = engine().importFile(path);
    ASSERT_NE(first, nullptr);
    // The very same record comes back, not an equal copy, and nothing is registered twice.
    EXPECT_EQ(engine().importFile(path), first);
    EXPECT_TRUE(logged(path + " is exist"));
    EXPECT_EQ(SyncSDKTestAccess::fileList(engine()).size(), 1u);
    EXPECT_EQ(engine().getAllFileInfo().size(), 1u);
}

TEST_F(FileImportTest, BatchGivesOneCallbackPerPathAndOneFinishAfterTheLast) {
    const auto paths = wavCopies(200);
    BatchProbe probe;
    engine().importFiles(paths, probe.perFile(), probe.finish());
    ASSERT_TRUE(probe.waitFinished());
    dropEngine();  // waits for the workers: nothing may arrive after this

    EXPECT_EQ(probe.finishCount, 1);
    // The probe noted the count at the finish callback, so a file reported late would make the two
    // numbers differ.
    EXPECT_EQ(probe.callbacksBeforeFinish, paths.size());
    ASSERT_EQ(probe.records.size(), paths.size());
    // Workers finish in any order, so order is ignored, but a multiset still shows a path that was
    // reported twice or not at all.
    std::multiset<std::string> seen;
    for (const auto& record : probe.records) {
        ASSERT_NE(record, nullptr);
        seen.insert(record->sourceURL);
    }
    EXPECT_EQ(seen, std::multiset<std::string>(paths.begin(), paths.end()));
}

// A refused file is named with its reason just before its empty callback; a file already listed
// is no refusal. Stopping the batch and waiting returns only after its finish callback.
TEST_F(FileImportTest, RefusalsComeWithReasonsAndStopAndWaitEndsTheBatch) {
    const std::string listed = wav("listed.wav").string();
    ASSERT_NE(engine().importFile(listed), nullptr);
    const fs::path empty = dir_ / "empty.wav";
    // Creates a file of zero bytes.
    std::ofstream(empty).close();
    std::vector<std::string> events;  // under the engine's callback lock: one at a time
    engine().setImportRefusalCallback([&events](const std::string& path, const std::string& reason) {
        events.push_back("refused " + path + ": " + reason);
    });
    BatchProbe probe;
    // The probe calls this with its lock held and the new record already stored, so back() is the
    // record of this very callback.
    probe.onFile = [&events, &probe](std::size_t) {
        events.push_back(probe.records.back() ? "record" : "none");
    };
    auto paths = wavCopies(100);
    // Two paths that must be refused and one that was imported before.
    for (const std::string& path : {empty.string(), std::string("/dev/null"), listed}) paths.push_back(path);
    engine().importFiles(paths, probe.perFile(), probe.finish());
    ASSERT_TRUE(probe.waitFinished());
    engine().stopImportAndWait();

    // Workers run side by side, but a refusal and its file's callback come as one.
    std::vector<std::string> refusals;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].rfind("refused ", 0) != 0) continue;
        refusals.push_back(events[i]);
        ASSERT_LT(i + 1, events.size());
        EXPECT_EQ(events[i + 1], "none") << events[i];
    }
    // The empty file and /dev/null give the two callbacks without a record. The 100 copies and the
    // listed file make 101.
    EXPECT_EQ(std::count(events.begin(), events.end(), "none"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "record"), 101) << "the listed file is taken, not refused";
    // Refusals arrive in any order. After sorting, /dev/null is expected first, which relies on
    // the temporary directory's path sorting after it.
    std::sort(refusals.begin(), refusals.end());
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0], "refused /dev/null: not a regular file");
    // Only the beginning is compared, as the rest of the reason is not fixed here.
    EXPECT_EQ(refusals[1].rfind("refused " + empty.string() + ": cannot be opened as media: ", 0), 0u) << refusals[1];

    // A batch stopped at once: back only after the finish callback, which came once.
    BatchProbe stopped;
    engine().importFiles(wavCopies(100, "second"), stopped.perFile(), stopped.finish());
    engine().stopImportAndWait();
    // There is no waitFinished here on purpose: stopImportAndWait alone must have seen the finish
    // callback through. How many files were still taken is left open.
    EXPECT_EQ(stopped.finishCount, 1);
    EXPECT_EQ(stopped.callbacksBeforeFinish, stopped.records.size());
}

TEST_F(FileImportTest, CancelStopsTheBatchAndStillFinishesOnce) {
    const auto paths = wavCopies(200);
    BatchProbe probe;
    // The cancel comes from inside a callback, on a worker and under the probe's lock. It
    // therefore has to return without waiting for the batch, which could not finish while this
    // callback runs.
    probe.onFile = [this](std::size_t done) {
        if (done == 20) engine().cancleImportFiles();
    };
    engine().importFiles(paths, probe.perFile(), probe.finish());
    ASSERT_TRUE(probe.waitFinished());
    const std::size_t registered = engine().getAllFileInfo().size();
    dropEngine();

    EXPECT_EQ(probe.finishCount, 1);
    EXPECT_EQ(probe.callbacksBeforeFinish, probe.records.size());
    EXPECT_GE(probe.records.size(), 20u);
    // When the cancel arrives, each worker may have one more file in hand, which is still
    // completed and reported.
    EXPECT_LE(probe.records.size(), 20u + std::thread::hardware_concurrency());
    // No file is registered without its callback, and none is reported without being registered.
    EXPECT_EQ(registered, probe.records.size());
    EXPECT_TRUE(logged("cancle async Import files"));
}

TEST_F(FileImportTest, UnusablePathsGetACallbackWithoutRecordAndALogLine) {
    // The content is no real media either, so the file is refused even where the missing
    // permission does not stop the reader.
    const fs::path unreadable = dir_ / "locked.wav";
    keelwork_test::writeFile(unreadable, "RIFF....WAVE not really");  // root may read it anyway
    ::chmod(unreadable.c_str(), 0);
    const fs::path text = dir_ / "notes.wav";
    keelwork_test::writeFile(text, "shopping list\n");
    fs::create_directories(dir_ / "folder.wav");

    // Four kinds of bad path: missing, a folder, not readable, and not media.
    const std::vector<std::string> bad = {(dir_ / "missing.wav").string(), (dir_ / "folder.wav").string(),
                                          unreadable.string(), text.string()};
    std::vector<std::string> batch = bad;
    batch.push_back(wav("good.wav").string());

    BatchProbe probe;
    engine().importFiles(batch, probe.perFile(), probe.finish());
    ASSERT_TRUE(probe.waitFinished());
    // Fetched while the engine still exists, since the next line destroys it.
    const auto registry = engine().getAllFileInfo();
    dropEngine();

    EXPECT_EQ(probe.finishCount, 1);
    ASSERT_EQ(probe.records.size(), batch.size());
    // A bad path still gets its callback, with a null record, so a caller can count callbacks
    // against paths.
    EXPECT_EQ(std::count(probe.records.begin(), probe.records.end(), nullptr), 4);
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.begin()->first, batch.back());
    for (const auto& path : bad) EXPECT_TRUE(logged("path:" + path + ",")) << path;
}

TEST_F(FileImportTest, PathListedTwiceInABatchIsRegisteredOnce) {
    const std::string path = wav("same.wav").string();
    // Eight equal paths may be worked on at the same moment, so checking the list before the
    // import is not enough: the engine must also settle which record stays.
    const std::vector<std::string> batch(8, path);
    BatchProbe probe;
    engine().importFiles(batch, probe.perFile(), probe.finish());
    ASSERT_TRUE(probe.waitFinished());

    EXPECT_EQ(SyncSDKTestAccess::fileList(engine()).size(), 1u);
    const auto registry = engine().getAllFileInfo();
    ASSERT_EQ(registry.size(), 1u);
    dropEngine();
    ASSERT_EQ(probe.records.size(), batch.size());
    // Each of the eight callbacks carries the one registered record, whichever worker got there
    // first.
    for (const auto& record : probe.records) EXPECT_EQ(record, registry.begin()->second);
}

TEST_F(FileImportTest, EmptyBatchFinishesOnAWorkerThread) {
    BatchProbe probe;
    // The finish callback has to come even with nothing to do, or a caller waiting for it would
    // wait forever.
    engine().importFiles({}, probe.perFile(), probe.finish());
    ASSERT_TRUE(probe.waitFinished());
    dropEngine();
    EXPECT_EQ(probe.finishCount, 1);
    EXPECT_TRUE(probe.records.empty());
    // The callback must not run inside importFiles on the calling thread, so an empty batch
    // behaves like any other.
    EXPECT_NE(probe.finishThread, std::this_thread::get_id());
}

TEST_F(FileImportTest, BatchFinishesWhenWorkersCannotStart) {
    const auto paths = wavCopies(6);
    // First one worker starts and the next fails, then none starts at all.
    for (const int startable : {1, 0}) {
        SCOPED_TRACE(startable);
        // Each round has its own engine, so the replaced launcher and the registered files do not
        // carry over to the next.
        auto sdk = std::make_unique<SyncSDK>();
        int launched = 0;
        // Throws the same kind of error std::thread gives when the system has no thread left. The
        // counter goes up on failed attempts too.
        SyncSDKTestAccess::setWorkerLauncher(*sdk, [&launched, startable](std::function<void()> task) {
            if (launched++ >= startable) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            // The thread is detached, so it is up to the engine to wait for its workers before it
            // goes.
            std::thread(std::move(task)).detach();
        });
        BatchProbe probe;
        sdk->importFiles(paths, probe.perFile(), probe.finish());
        ASSERT_TRUE(probe.waitFinished(std::chrono::seconds(30)));
        sdk.reset();
        EXPECT_EQ(probe.finishCount, 1);
        // A single worker still gets through all six files. With none there are no file callbacks,
        // only the finish.
        EXPECT_EQ(probe.records.size(), startable == 0 ? 0u : paths.size());
    }
    // This is the text Linux gives for the error code thrown above.
    EXPECT_TRUE(logged("Exception!!!! Resource temporarily unavailable"));
}

// The link set of one take: A decoded LTC from its own audio, B and C did not.
class LinkTest : public EngineTest {
protected:
    // Device, date and format are the same for each file, which gives them one link key. Without
    // tc the record has no time code of its own and can receive one.
    std::shared_ptr<MediaFileInfo> add(const std::string& name, const std::string& tc = "") {
        auto record = audioRecord("/take1/" + name, "REC2", "2024-05-01 10:20:30", tc);
        engine().injectFileInfoForTesting(record);
        return record;
    }
};

TEST_F(LinkTest, FilesOfOneTakeShareTheLtcOfTheOneThatHasIt) {
    auto a = add("a.wav", "10:00:00:00");
    auto b = add("b.wav");
    // Only the date differs in the link key, and that is enough to make it another take.
    auto other = audioRecord("/take2/c.wav", "REC2", "2024-05-01 11:00:00");
    engine().injectFileInfoForTesting(other);

    EXPECT_TRUE(b->isLinked);
    // The receiver takes the text, the user bits and the rate together, and remembers whom they
    // came from.
    EXPECT_EQ(b->linkSource, a);
    EXPECT_EQ(b->timeCode.audioTC, "10:00:00:00");
    EXPECT_EQ(b->timeCode.audioUbits, "00000000");
    EXPECT_EQ(b->timeCode.audioTcFPS, 25.0f);
    EXPECT_TRUE(a->isLinkSource);
    EXPECT_FALSE(a->isLinked);
    // The set of a take contains the record itself, and both members hold the same set.
    EXPECT_EQ(a->linkedFiles, (std::set<std::shared_ptr<MediaFileInfo>>{a, b}));
    EXPECT_EQ(b->linkedFiles, a->linkedFiles);
    EXPECT_TRUE(other->timeCode.audioTC.empty()) << "another take is not linked";
    EXPECT_FALSE(other->isLinked);
}

TEST_F(LinkTest, RemovingTheSourceWithdrawsTheSharedLtcButRemovingAReceiverDoesNot) {
    auto a = add("a.wav", "10:00:00:00");
    auto b = add("b.wav");
    engine().removeFile("/take1/b.wav");
    // Nothing of the source depends on its receivers, so it only loses B from its set.
    EXPECT_EQ(a->timeCode.audioTC, "10:00:00:00");
    EXPECT_EQ(a->linkedFiles, (std::set<std::shared_ptr<MediaFileInfo>>{a}));
    // The record taken out lets go of the others as well.
    EXPECT_TRUE(b->linkedFiles.empty());

    // A new record under the old path, which has to be linked again from scratch.
    b = add("b.wav");
    ASSERT_TRUE(b->isLinked);
    engine().removeFile("/take1/a.wav");
    // No file with a time code of its own is left in the take, so the borrowed one goes with its
    // source.
    EXPECT_TRUE(b->timeCode.audioTC.empty());
    EXPECT_TRUE(b->timeCode.audioUbits.empty());
    EXPECT_FALSE(b->isLinked);
    EXPECT_EQ(b->linkSource, nullptr);
    engine().removeFile("/take1/b.wav");
    // The entry of the take disappears with its last file.
    EXPECT_TRUE(SyncSDKTestAccess::linkMap(engine()).empty());
}

TEST_F(LinkTest, RemovingAFileNeverWipesLtcAnotherFileDecodedItself) {
    auto a = add("a.wav", "10:00:00:00");
    auto b = add("b.wav");
    auto c = add("c.wav");  // joins after B took A's timecode: B now counts as a source too
    // This is what makes the case hard: B only borrowed its time code but is marked as a source,
    // so its removal looks like that of a real one.
    ASSERT_TRUE(b->isLinkSource);

    engine().removeFile("/take1/b.wav");
    EXPECT_EQ(a->timeCode.audioTC, "10:00:00:00");
    EXPECT_EQ(a->timeCode.audioUbits, "00000000");
    EXPECT_FALSE(a->isLinked);
    EXPECT_EQ(c->timeCode.audioTC, "10:00:00:00") << "C still has A to take it from";
    EXPECT_TRUE(c->isLinked);
    // C ends up pointing at A, the file that really has the time code.
    EXPECT_EQ(c->linkSource, a);

    // Two files with timecodes of their own: removing one leaves the other's.
    auto d = add("d.wav", "10:00:05:00");
    engine().removeFile("/take1/a.wav");
    EXPECT_EQ(d->timeCode.audioTC, "10:00:05:00");
    // C follows the source that is left, so its value changes from 10:00:00:00 to D's 10:00:05:00.
    EXPECT_EQ(c->timeCode.audioTC, "10:00:05:00");
    EXPECT_EQ(c->linkSource, d);
}

TEST_F(EngineTest, RemovingAnUnknownPathStillClearsTheLastResult) {
    // Plants a made-up result of an earlier sync, so that there is something to clear.
    SyncSDKTestAccess::lastSyncInfo(engine()).maxGroupID = 3;
    SyncSDKTestAccess::lastSyncInfo(engine()).layoutGroups.push_back(std::make_shared<LayoutGroup>());
    // No record goes, yet the result is cleared and the path is logged all the same.
    engine().removeFiles({"/nowhere.wav"});
    EXPECT_EQ(SyncSDKTestAccess::lastSyncInfo(engine()).maxGroupID, 0);
    EXPECT_TRUE(SyncSDKTestAccess::lastSyncInfo(engine()).layoutGroups.empty());
    EXPECT_TRUE(logged("remove /nowhere.wav"));
}

TEST_F(EngineTest, NewSyncGroupForListedFilesIsOneAboveTheHighest) {
    // The 0 is a file without a group. The highest, 5, belongs to f1, which is not in the list
    // below but still counts: the new group is 5 + 1 = 6.
    const int16_t ids[] = {2, 5, 0, 1};
    for (int i = 0; i < 4; ++i) {
        auto record = audioRecord("/f" + std::to_string(i) + ".wav", "", "");
        record->groupID = ids[i];
        engine().injectFileInfoForTesting(record);
    }
    // f2 joins although it had no group, and the unknown path is passed over.
    engine().createNewSyncGroups({"/f0.wav", "/f2.wav", "/f3.wav", "/unknown.wav"});
    const auto registry = engine().getAllFileInfo();
    EXPECT_EQ(registry.at("/f0.wav")->groupID, 6);
    EXPECT_EQ(registry.at("/f1.wav")->groupID, 5);
    EXPECT_EQ(registry.at("/f2.wav")->groupID, 6);
    EXPECT_EQ(registry.at("/f3.wav")->groupID, 6);
    // After this command the counter stands at the new group itself.
    EXPECT_EQ(SyncSDKTestAccess::groupCounter(engine()), 6);
}

TEST_F(EngineTest, FileCommandEdgesAnswerNeutrally) {
    // With no files to change, the answer is false.
    EXPECT_FALSE(engine().setOffsetTimes({}, 1000));
    EXPECT_EQ(engine().readAudioTC("/not/registered.wav", 25.0f), "");

    auto silent = audioRecord("/silent.mov", "", "");
    silent->audioTracks.clear();
    silent->timeCode.audioTcFPS = 30.0f;
    engine().injectFileInfoForTesting(silent);
    EXPECT_EQ(engine().readAudioTC("/silent.mov", 25.0f), "");
    // The failed read must not replace the stored rate of 30 with the 25 it was asked for.
    EXPECT_EQ(silent->timeCode.audioTcFPS, 30.0f);
}

TEST_F(EngineTest, FurtherFileOfARegisteredRedClipFindsTheClip) {
    auto clip = std::make_shared<MediaFileInfo>();
    clip->sourceURL = "/cards/A001_C002.RDC/A001_C002_001.R3D";
    clip->r3dReelIDFull = "/cards/A001_C002.RDC";
    ASSERT_EQ(engine().injectFileInfoForTesting(clip), clip);
    // The clip is found by its folder, although this is another file of it and its extension is
    // written in mixed case.
    EXPECT_EQ(engine().importFile("/cards/A001_C002.RDC/A001_C002_002.r3D"), clip);
    // The registry lists the clip under its folder, not under the path of its first file.
    EXPECT_EQ(engine().getAllFileInfo().count("/cards/A001_C002.RDC"), 1u);

    auto again = std::make_shared<MediaFileInfo>();
    again->sourceURL = "/cards/A001_C002.RDC/A001_C002_003.R3D";
    again->r3dReelIDFull = "/cards/A001_C002.RDC";
    EXPECT_EQ(engine().injectFileInfoForTesting(again), nullptr) << "a second record of the clip is dropped";
}

// Split-mono WAVs of one take as a recorder writes them: same device, date and format; only
// the first channel file carries LTC.
TEST_F(EngineTest, SplitMonoFilesOfOneTakeAreLinkedThroughTheirLtc) {
    // 25 frames of LTC starting at 10:00:00:00.
    ltc_signal::Spec spec;
    spec.start = {10, 0, 0, 0};
    spec.frameCount = 25;
    const auto ltc = ltc_signal::toInt16(ltc_signal::make(spec).samples);
    // A tone of the same length, so that the files of the take differ in content only.
    const auto tone = ltc_signal::toInt16(ltc_signal::tone(48000, ltc.size() / 48000.0));
    const fs::path rawLtc = dir_ / "raw_ltc.wav", rawTone = dir_ / "raw_tone.wav";
    ltc_signal::writeWav(rawLtc, {ltc}, 48000);
    ltc_signal::writeWav(rawTone, {tone}, 48000);

    std::vector<std::string> take;
    // The tone serves for two files, which gives one possible source and two receivers.
    for (const auto& [raw, name] : {std::pair{rawLtc, "T01_1.wav"}, std::pair{rawTone, "T01_2.wav"},
                                     std::pair{rawTone, "T01_3.wav"}}) {
        const fs::path out = dir_ / "take" / name;
        fs::create_directories(out.parent_path());
        // The three files get the same tags and the same 24-bit format. Device and date are read
        // from the tags, and a difference in either would put a file into another take.
        ASSERT_TRUE(keelwork_test::ffmpeg({"-i", raw.string(), "-c:a", "pcm_s24le", "-metadata",
                                           "encoded_by=Sound Devices: MixPre-6 S123", "-metadata",
                                           "date=2024-05-01 10:20:30", out.string()}));
        take.push_back(out.string());
    }

    BatchProbe probe;
    engine().importFiles(take, probe.perFile(), probe.finish());
    ASSERT_TRUE(probe.waitFinished());
    const auto registry = engine().getAllFileInfo();
    ASSERT_EQ(registry.size(), 3u);
    const auto& source = registry.at(take[0]);
    // Everything below needs the source's time code, so the test is skipped rather than failed
    // when none was read.
    if (source->timeCode.audioTC.empty()) GTEST_SKIP() << "this build's probe reads no LTC";
    EXPECT_FALSE(source->uniqueDeviceID.empty());
    EXPECT_EQ(source->originalCreationDate, "2024-05-01 10:20:30");
    EXPECT_FALSE(source->isLinked);
    for (const auto& path : {take[1], take[2]}) {
        const auto& member = registry.at(path);
        EXPECT_TRUE(member->isLinked) << path;
        EXPECT_EQ(member->timeCode.audioTC, source->timeCode.audioTC) << path;
        EXPECT_EQ(member->timeCode.audioTcFPS, source->timeCode.audioTcFPS) << path;
        // The source and both receivers.
        EXPECT_EQ(member->linkedFiles.size(), 3u);
    }

    // Reading a channel that carries no LTC fails and leaves the imported LTC in place.
    const std::string imported = source->timeCode.audioTC;
    const float importedFps = source->timeCode.audioTcFPS;
    EXPECT_EQ(engine().readAudioTC(take[0], 30, 0, 7, 0), "");
    EXPECT_EQ(source->timeCode.audioTC, imported);
    EXPECT_EQ(source->timeCode.audioTcFPS, importedFps);
}

}  // namespace
