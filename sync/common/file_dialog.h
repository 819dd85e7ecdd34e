// Keeps a native open or save panel centred on the window that opened it. Only Qt's macOS
// platform ("cocoa") shows native panels without placing them; everywhere else the guard is
// inert and the enclosed call runs untouched.
#pragma once

#include <utility>

class QWidget;

namespace file_dialog {

// Screen coordinates with the origin at the bottom-left and y growing upwards, so origin.y is a
// rectangle's bottom edge and origin.y + size.height its top edge.
struct Point {
    double x = 0;
    double y = 0;
};
struct Size {
    double width = 0;
    double height = 0;
};
struct Rect {
    Point origin;
    Size size;
};

// Where a panel of `frame` goes: centred on `parent_frame`, then kept inside `bounds` (the
// visible area of the owner's screen) so that its top-left corner, with its title, stays visible.
Point centered_origin(const Rect& frame, const Rect& parent_frame, const Rect& bounds);

}  // namespace file_dialog

// Watches for the panel of one synchronous, modal QFileDialog call while it is alive.
class CenteredFileDialog {
public:
    // `parent` is the caller's top-level window, or null.
    explicit CenteredFileDialog(QWidget* parent);
    ~CenteredFileDialog();
    CenteredFileDialog(const CenteredFileDialog&) = delete;
    CenteredFileDialog& operator=(const CenteredFileDialog&) = delete;

    // True while an observer is registered (only on the "cocoa" platform).
    bool active() const { return _active; }

private:
    bool _active = false;
};

// Runs `call` (one synchronous file-dialog call) inside the guard; its result and its errors
// pass through unchanged, after the guard has been torn down.
template <class Call>
decltype(auto) centered_file_dialog(QWidget* parent, Call&& call)
{
    CenteredFileDialog guard(parent);
    return std::forward<Call>(call)();
}
