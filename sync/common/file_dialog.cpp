#include "common/file_dialog.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

namespace file_dialog {

Point centered_origin(const Rect& frame, const Rect& parent_frame, const Rect& bounds)
{
    double x = parent_frame.origin.x + (parent_frame.size.width - frame.size.width) / 2;
    double y = parent_frame.origin.y + (parent_frame.size.height - frame.size.height) / 2;
    // The axes clamp in different orders: a panel wider than the area starts at its left edge,
    // one taller than the area ends at its top edge and reaches below it.
    x = std::max(bounds.origin.x, std::min(x, bounds.origin.x + bounds.size.width - frame.size.width));
    y = std::min(std::max(y, bounds.origin.y), bounds.origin.y + bounds.size.height - frame.size.height);
    return {x, y};
}

}  // namespace file_dialog

CenteredFileDialog::CenteredFileDialog(QWidget* parent)
{
    if (parent == nullptr || QGuiApplication::platformName() != QLatin1String("cocoa"))
        return;
    // The AppKit observer that moves the panel needs the macOS object runtime, which this build
    // does not target: native panels stay where the system puts them.
}

CenteredFileDialog::~CenteredFileDialog() = default;
