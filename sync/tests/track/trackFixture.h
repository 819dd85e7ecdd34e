// A small shoot synced by the real engine through the process's bridge: two cameras and three
// sound recorders (2 channels; 4 with LTC on channel 2; 2), made once per test program.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "common/sync_sdk_wrapper.h"
#include "support/capturedLines.h"

namespace track_test {

struct Shoot {
    QString camera_a;    // mpeg4, 10:00:00:00, 6 s, 360 x 200
    QString camera_b;    // mjpeg, 10:00:03:00, 6 s
    QString recorder_1;  // BWF 16-bit stereo from 10:00:00:00, 8 s
    QString recorder_2;  // 4 channels, LTC on channel 2 from 10:00:01:00, 3 s
    QString recorder_3;  // BWF 24-bit stereo from 10:00:02:00, 5 s
    QStringList all() const { return {camera_a, camera_b, recorder_1, recorder_2, recorder_3}; }
};

// Made and imported into SyncSdkWrapper::instance() on first use.
const Shoot& shoot();

// Syncs the imported shoot again (fresh track options) and returns the result.
SyncInfoPtr sync_shoot();

// The segments of one file, in track order; video or audio.
std::vector<const SyncFileInfo*> segments_of(const SyncInfo& info, const QString& path, bool video);

using velmora_test::captured_lines;

}  // namespace track_test
