// What a thread-sanitized build leaves unreported: reports with a frame in a library that is not
// instrumented. Their locks, atomics and thread starts are invisible to ThreadSanitizer, so it
// takes their own hand-overs for races. They are Qt, with the GLib and D-Bus libraries under its
// event loops, menus and themes; and what mpv loads to play: libmpv itself, FFmpeg's libraries
// (whose decoders run threads of their own), the sound servers' client libraries (PulseAudio,
// PipeWire, JACK, ALSA) and Mesa's software OpenGL driver, whose threads draw the picture under
// Xvfb. ThreadSanitizer matches a suppression against every frame of a report's stacks, the stacks
// that started its threads included, so a race of ours whose access runs inside one of these
// libraries (a slot delivered by Qt's event loop, a QThread's body, a callback on one of mpv's
// threads) goes unreported too: what stays reported are races between threads of our own making
// (the engine's workers, std::thread) outside those frames.
#pragma once

inline constexpr const char* kThreadSanitizerSuppressions =
    "race:libQt6Core.so\n"
    "race:libQt6Gui.so\n"
    "race:libglib-2.0.so\n"
    "race:libdbus-1.so\n"
    "deadlock:libdbus-1.so\n"
    "race:libmpv.so\n"
    "race:libavcodec.so\n"
    "race:libavformat.so\n"
    "race:libavfilter.so\n"
    "race:libavutil.so\n"
    "race:libavdevice.so\n"
    "race:libswscale.so\n"
    "race:libswresample.so\n"
    "race:libpostproc.so\n"
    "race:libpulse\n"  // libpulse.so, libpulse-simple.so and libpulsecommon-<version>.so
    "race:libpipewire-0.3.so\n"
    "race:libjack.so\n"
    "race:libasound.so\n"
    "race:swrast_dri.so\n";
