// Records live as long as someone holds them: the engine lets go of a removed file whatever
// syncs ran, and nothing of a dropped sync result keeps it.
#include <gtest/gtest.h>

#include "engineTestSupport.h"

namespace {

using engine_test::EngineTest;
namespace fs = std::filesystem;
using Watch = std::vector<std::weak_ptr<const MediaFileInfo>>;

class RecordLifetimeTest : public EngineTest {
protected:
    // Three overlapping BWF recordings (one sync group) and a file without timecode.
    std::vector<std::string> importTake() {
        if (take_.empty()) {
            const fs::path bwf = dir_ / "bwf.wav";
            keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=d=1:sample_rate=48000", "-c:a", "pcm_s16le",
                                   "-write_bext", "1", "-metadata", "time_reference=172800000", "-metadata",
                                   "description=sSPEED=025.000-ND", bwf.string()});
            for (const char* name : {"t1.wav", "t2.wav", "t3.wav"}) {
                fs::copy_file(bwf, dir_ / name);
                take_.push_back((dir_ / name).string());
            }
            take_.push_back(wav("plain.wav").string());
        }
        for (const auto& path : take_) EXPECT_NE(engine().importFile(path), nullptr) << path;
        return take_;
    }

    Watch watchAll() {
        Watch watch;
        for (const auto& [path, record] : engine().getAllFileInfo()) watch.push_back(record);
        return watch;
    }

    static size_t alive(const Watch& watch) {
        return std::count_if(watch.begin(), watch.end(), [](const auto& w) { return !w.expired(); });
    }

private:
    std::vector<std::string> take_;
};

TEST_F(RecordLifetimeTest, RemovedFilesAreFreedAfterASync) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        const auto paths = importTake();
        const Watch watch = watchAll();
        ASSERT_EQ(watch.size(), paths.size());
        {
            const SyncInfo result = engine().sync(0);
            const auto first = engine().getAllFileInfo().at(paths[0]);
            ASSERT_NE(first->syncGroup, nullptr);
            ASSERT_EQ(first->syncGroup->group.size(), 3u) << "the recordings share one sync group";
        }
        engine().removeFiles(paths);
        EXPECT_EQ(alive(watch), 0u);
    }
}

TEST_F(RecordLifetimeTest, RemovedFileIsFreedOnceTheNextSyncReplacesItsGroup) {
    const auto paths = importTake();
    const Watch watch = watchAll();
    engine().sync(0);
    // The files left keep their last grouping, which still lists the removed one, until the
    // next sync replaces it.
    engine().removeFile(paths[0]);
    engine().sync(0);
    EXPECT_EQ(alive(watch), paths.size() - 1);
    EXPECT_EQ(engine().getAllFileInfo().at(paths[1])->syncGroup->group.size(), 2u);

    engine().cancelSync();
    engine().removeFiles(paths);
    EXPECT_EQ(alive(watch), 0u);
}

}  // namespace
