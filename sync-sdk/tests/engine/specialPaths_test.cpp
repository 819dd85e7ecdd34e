// Paths that are not plain media files: FIFOs and devices, and names that FFmpeg would take
// for one of its protocols.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engineTestSupport.h"

namespace {

using engine_test::BatchProbe;
using engine_test::EngineTest;
namespace fs = std::filesystem;

// Opens the FIFO's write end and closes it again, so that a reader stuck in open() gets
// end-of-file and the test ends instead of hanging.
void releaseReaders(const fs::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

TEST_F(EngineTest, FifoAndDeviceGetACallbackWithoutRecordAndTheBatchFinishes) {
    const fs::path fifo = dir_ / "stuck.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> special = {fifo.string(), "/dev/null"};
    std::vector<std::string> batch = special;
    batch.push_back(wav("good.wav").string());

    BatchProbe probe;
    engine().importFiles(batch, probe.perFile(), probe.finish());
    const bool finished = probe.waitFinished(std::chrono::seconds(20));
    if (!finished) releaseReaders(fifo);
    ASSERT_TRUE(finished) << "the batch waits on a special file";
    const auto registry = engine().getAllFileInfo();
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.begin()->first, batch.back());

    // A registered file replaced by a FIFO: reading its LTC again fails at once.
    const std::string good = batch.back();
    fs::remove(good);
    ASSERT_EQ(::mkfifo(good.c_str(), 0600), 0);
    std::atomic<bool> read{false};
    std::jthread reader([&] {
        EXPECT_EQ(engine().readAudioTC(good, 25.0f), "");
        read = true;
    });
    for (int i = 0; i < 200 && !read; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!read) releaseReaders(good);
    reader.join();
    EXPECT_TRUE(read) << "reading the LTC waits on a FIFO";
    dropEngine();

    ASSERT_EQ(probe.records.size(), batch.size());
    EXPECT_EQ(std::count(probe.records.begin(), probe.records.end(), nullptr), 2);
    for (const auto& path : special) EXPECT_TRUE(logged("not a regular file, not imported: " + path)) << path;
    EXPECT_TRUE(logged("not a regular file, not opened: " + good));
}

TEST_F(EngineTest, NameThatLooksLikeAProtocolIsReadFromTheFileOnDisk) {
    const fs::path movie = dir_ / "movie.mov";
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.4", "-c:v",
                                       "mpeg4", movie.string()}));
    fs::rename(movie, dir_ / "pipe:0.mov");
    // Standard input holds a sound file: the movie must not be taken from there.
    keelwork_test::StdinFrom input(wav("other.wav"));
    keelwork_test::WorkingFolder here(dir_.path());

    const auto record = engine().importFile("pipe:0.mov");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->sourceURL, "pipe:0.mov");
    EXPECT_EQ(record->file, "pipe:0.mov");
    EXPECT_EQ(record->fileType, MediaFileType::Movie);
    ASSERT_EQ(record->videoTracks.size(), 1u);
    EXPECT_EQ(record->videoTracks.front().videoWidth, 64);
    EXPECT_TRUE(record->audioTracks.empty());
}

}  // namespace
