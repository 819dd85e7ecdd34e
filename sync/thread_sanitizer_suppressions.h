// What a thread-sanitized build leaves unreported: reports with a frame in a library that is not
// instrumented. Their locks, atomics and thread starts are invisible to ThreadSanitizer, so it
// takes their own hand-overs for races. They are Qt (its X11 platform library included, whose
// reader thread hands X events to the GUI thread), with the GLib and D-Bus libraries under its
// event loops, menus and themes; and what mpv loads to play: libmpv itself, FFmpeg's libraries
// (whose decoders run threads of their own), the libraries of its sound outputs (the PulseAudio,
// PipeWire, JACK and ALSA clients, and SDL, whose audio state two players' cores share and whose
// device watcher thread may still be unjoined when the process ends) and Mesa's software OpenGL
// driver, whose threads draw the picture under Xvfb. For a race ThreadSanitizer matches a
// suppression against every frame of the two racing accesses' stacks (not against the stacks that
// started their threads), so a race of ours whose access runs with one of these libraries' frames
// on its stack (a slot delivered by Qt's event loop, a QThread's body, a callback on one of mpv's
// threads) can go unreported too: what stays reported are races whose accesses show none of those
// frames, such as those between threads of our own making (the engine's workers, std::thread).
#pragma once

inline constexpr const char* kThreadSanitizerSuppressions =
    "race:libQt6Core.so\n"
    "race:libQt6Gui.so\n"
    "race:libQt6XcbQpa.so\n"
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
    "race:libSDL2-2.0.so\n"
    "thread:libSDL2-2.0.so\n"
    "race:swrast_dri.so\n";

// The sanitizer's hook, defined in the executable whose entry point's file includes this with
// VELMORA_SANITIZER_HOOKS_HERE defined.
#if defined(__SANITIZE_THREAD__) && defined(VELMORA_SANITIZER_HOOKS_HERE)
extern "C" const char* __tsan_default_suppressions()
{
    return kThreadSanitizerSuppressions;
}
#endif
