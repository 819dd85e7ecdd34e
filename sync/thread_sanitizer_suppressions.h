// What a thread-sanitized build leaves unreported: reports with a frame in the uninstrumented
// Qt, or in the GLib and D-Bus libraries under its event loops, menus and themes. Their locks,
// atomics and thread starts are invisible to ThreadSanitizer, so it takes their own hand-overs
// for races. ThreadSanitizer matches a suppression against every frame of a report's stacks, so
// a race of ours whose access runs inside a Qt call (a slot delivered by Qt's event loop, a
// QThread's body) goes unreported too: what stays reported are races between threads of our
// own making (the engine's workers, std::thread) outside Qt's frames.
#pragma once

inline constexpr const char* kThreadSanitizerSuppressions =
    "race:libQt6Core.so\n"
    "race:libQt6Gui.so\n"
    "race:libglib-2.0.so\n"
    "race:libdbus-1.so\n"
    "deadlock:libdbus-1.so\n";
