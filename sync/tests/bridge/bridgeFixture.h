// Media for the bridge tests, made once per test program by ffmpeg and libltc, and a fixture
// that gives each test fresh stored settings and an engine log of its own.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "common/sync_sdk_wrapper.h"
#include "support/capturedLines.h"
#include "support/testSupport.h"

namespace bridge_test {

// LTC on channel 2 of the recorder's WAV starts here, at its first sample.
inline constexpr const char* kLtcStart = "10:00:01:00";

struct Media {
    QString mov;        // 25 fps, timecode 10:00:00:00, 6 s, stereo PCM
    QString mov_later;  // the same camera 5 s later: overlaps mov by one second
    QString wav;        // stereo, tone on channel 1, LTC from kLtcStart on channel 2, 3 s
    QString mxf;        // eight mono PCM streams
    QString noise;      // 4 KiB of random bytes named .mov
    QString plain_wav;  // no timecode at all
    QString ntsc_mov;   // 24000/1001 with timecode
    std::vector<std::int16_t> ltc_channel;  // the samples of the WAV's channel 2
};

// Made on first use; lives until the program ends.
const Media& media();

// n copies of a tiny timecode-less WAV in a folder of their own (made once per count).
QStringList copies(int n);

// The timecode libltc reads at the start of the WAV's LTC channel, plus extra frames at 25 fps.
std::string libltc_start(int extra_frames = 0);

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Imports and waits for the end of the batch; returns the paths of import_finished.
    QStringList import_and_wait(SyncSdkWrapper& bridge, const QStringList& paths);
    // The first record in the result's registry snapshot with that path.
    static MediaInfoPtr record_of(const SyncInfo& info, const QString& path);
    // The first segment of the file on a video (or audio) track.
    static const SyncFileInfo* segment_of(const SyncInfo& info, const QString& path, bool video);
};

using velmora_test::captured_lines;
bool has_line(const std::vector<std::string>& lines, const std::string& line);

}  // namespace bridge_test
