// Looking at a program's top-level windows on an X server from outside, as a window manager
// would, and asking one to close. Header only: the includer links Xlib.
#pragma once

#include <QRect>
#include <QString>

#include <X11/Xatom.h>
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

// Calls found(window, attributes) for each shown top-level window.
template <class Found>
void each_shown(Display* display, Found found)
{
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    XSync(display, False);
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            found(children[i], attributes);
    }
    XFree(children);
}

// The shown top-level windows titled title.
inline std::vector<TopWindow> shown(Display* display, const QString& title)
{
    std::vector<TopWindow> found;
    each_shown(display, [&](::Window window, const XWindowAttributes& attributes) {
        if (title_of(display, window) == title)
            found.push_back({window, attributes.width, attributes.height});
    });
    return found;
}

// A shown top-level window that no window manager places: a menu or a tool tip.
struct Popup {
    ::Window id = 0;
    QRect area;  // on the root window
};

// The popups of process pid, by the _NET_WM_PID that Qt gives each of its windows.
inline std::vector<Popup> popups(Display* display, qint64 pid)
{
    std::vector<Popup> found;
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    each_shown(display, [&](::Window window, const XWindowAttributes& attributes) {
        if (!attributes.override_redirect)
            return;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long owner = 0;
        if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success && data) {
            if (items == 1)
                owner = *reinterpret_cast<const long*>(data);
            XFree(data);
        }
        if (owner == pid)
            found.push_back({window, QRect(attributes.x, attributes.y, attributes.width, attributes.height)});
    });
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
