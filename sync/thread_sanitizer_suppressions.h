// What a thread-sanitized build leaves unreported: races and lock orders seen only inside the
// uninstrumented Qt and the GLib and D-Bus libraries under its event loops, menus and themes.
// Their locks, atomics and thread starts are invisible to ThreadSanitizer, so it takes their
// own hand-overs for races. A frame of these libraries appears in a report only where the
// library itself made the access, so our code's races stay reported.
#pragma once

inline constexpr const char* kThreadSanitizerSuppressions =
    "race:libQt6Core.so\n"
    "race:libQt6Gui.so\n"
    "race:libglib-2.0.so\n"
    "race:libdbus-1.so\n"
    "deadlock:libdbus-1.so\n";
