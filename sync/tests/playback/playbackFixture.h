// Media for the playback tests, made once per test program by ffmpeg and libltc: a camera
// whose picture carries its frame index and recorders inside its span, imported and synced by
// the real engine through the process's bridge.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "common/sync_sdk_wrapper.h"

namespace playback_test {

struct Media {
    // 25 fps, 20 s, timecode 10:00:00:00, stereo sound; frame n shows n in ten stripes,
    // bit 0 on the left, bright for 1.
    QString cam;
    // Silent BWF, 2 channels, 14 s from 10:00:02:00 (bext time reference).
    QString rec;
    // 4 channels, 8 s, LTC from 10:00:04:00 on channel 2, a quiet tone on 1, silence on 3 and 4.
    QString rec_ltc;
    // Further silent BWF recorders in the camera's span in formats of their own, so each makes an audio
    // track of its own: mono, 44.1 kHz stereo, 24-bit stereo.
    QString rec_mono;
    QString rec_44k;
    QString rec_24bit;
};

const Media& media();

// The frame index that a picture of the camera shows, or -1 when none can be read. The picture
// may hold the frame scaled and letterboxed on black.
int frame_index(const QImage& picture);

// Gives each test fresh stored settings and an empty bridge; syncs through the process's bridge.
class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Imports the files into the process's bridge and waits for the batch's end.
    void import(const QStringList& paths);
    // Imports, then syncs by timecode; returns the result.
    SyncInfoPtr import_and_sync(const QStringList& paths, bool keep_camera_audio = false);
    static void remove_all();
};

}  // namespace playback_test
