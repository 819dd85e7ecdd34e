// An address-sanitized build's leak check at exit and Mesa's OpenGL driver: Mesa unloads its
// DRI driver when the X display closes, and the driver's own allocations, still held by its
// globals, then lie in a module that is gone, which the check counts as leaked. Kept loaded to
// the end, they stay reachable. Every sanitized process that draws with OpenGL calls this
// first; elsewhere it does nothing. Header only.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

inline void keep_gl_driver_for_leak_check()
{
#if defined(__SANITIZE_ADDRESS__)
    // Debian's software driver (Xvfb, offscreen), the one every GL context here gets.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
}
