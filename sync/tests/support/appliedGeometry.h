// A top-level window's geometry once the X server has applied every change Qt asked of it.
// Qt sets a window's size from each ConfigureNotify as it handles it, so a window just shown,
// moved or resized can report the size of an earlier request (a new window's first report has
// the size it was made with) until the last of them is in. Header only: the includer links xcb.
#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace velmora_test {

// The server's own geometry of the window, in root coordinates, asked on Qt's connection: the
// server answers in request order, so the replies and the ConfigureNotify events of every
// configure Qt sent before come back ahead of them. Native pixels: the test servers run at
// scale 1.
inline QRect server_geometry(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        ADD_FAILURE() << "not on an X server";
        return {};
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (!geometry) {
        ADD_FAILURE() << "the X server has no window " << id;
        return {};
    }
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!origin) {
        ADD_FAILURE() << "the X server cannot place window " << id;
        return {};
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// The frame of the widget's top-level window, taken once Qt has handled the events of every
// configure sent so far: its geometry then is the server's. Waits for those events, not for
// time; a window placed wrong still reports the wrong place.
inline QRect applied_geometry(QWidget* widget)
{
    QWidget* window = widget->window();
    const QRect server = server_geometry(window);
    if (!QTest::qWaitFor([&] { return window->geometry() == server; }, 10000)) {
        std::ostringstream said;
        const QRect qt = window->geometry();
        said << "the window reports " << qt.x() << "," << qt.y() << " " << qt.width() << "x" << qt.height()
             << ", the X server has " << server.x() << "," << server.y() << " " << server.width() << "x"
             << server.height();
        ADD_FAILURE() << said.str();
    }
    return window->frameGeometry();
}

}  // namespace velmora_test
