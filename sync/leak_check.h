// An address-sanitized build's leak check at exit, where what it would count is not ours:
// - Mesa unloads its DRI driver when the X display closes, and the driver's own allocations,
//   still held by its globals, then lie in a module that is gone. Kept loaded to the end, they
//   stay reachable: every sanitized process that may draw with OpenGL calls
//   keep_gl_driver_for_leak_check first (elsewhere it does nothing).
// - SDL (one of mpv's sound outputs), not instrumented, keeps what it allocates to the end of
//   the process. Each executable's entry point hands kLeakSanitizerSuppressions to the
//   sanitizer.
// Header only.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

inline constexpr const char* kLeakSanitizerSuppressions =
    "leak:libSDL2-2.0.so\n";

inline void keep_gl_driver_for_leak_check()
{
#if defined(__SANITIZE_ADDRESS__)
    // Debian's software driver (Xvfb, offscreen), the one every GL context here gets.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
}

// The sanitizer's hook, defined in the executable whose entry point's file includes this with
// VELMORA_SANITIZER_HOOKS_HERE defined.
#if defined(__SANITIZE_ADDRESS__) && defined(VELMORA_SANITIZER_HOOKS_HERE)
extern "C" const char* __lsan_default_suppressions()
{
    return kLeakSanitizerSuppressions;
}
#endif
