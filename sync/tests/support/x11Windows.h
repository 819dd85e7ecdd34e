// Looking at a program's top-level windows on an X server from outside, as a window manager
// would, and asking one to close. Header only: the includer links Xlib.
#pragma once

#include <QString>

#include <X11/Xlib.h>

#include <vector>

namespace velmora_test::x11 {

// The window's UTF-8 title (_NET_WM_NAME), empty without one.
inline QString title_of(Display* display, ::Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success && data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
        XFree(data);
    }
    return title;
}

struct TopWindow {
    ::Window id = 0;
    int width = 0;
    int height = 0;
};

// The shown top-level windows titled title.
inline std::vector<TopWindow> shown(Display* display, const QString& title)
{
    std::vector<TopWindow> found;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    XSync(display, False);
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            title_of(display, children[i]) == title)
            found.push_back({children[i], attributes.width, attributes.height});
    }
    XFree(children);
    return found;
}

// What a window manager's close button does.
inline void ask_to_close(Display* display, ::Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace velmora_test::x11
