// Puts the pointer where it touches none of a window's controls.
#pragma once

#include <QTest>
#include <QWidget>

namespace velmora_test {

// The pointer may rest where an earlier window was, and a window shown under it enters the
// control there without Qt noting whom to leave later: pass through the control, then leave
// it for the window's corner.
inline void park_pointer(QWidget* window, QWidget* control, QPoint corner = QPoint(2, 2))
{
    QTest::mouseMove(window, corner + QPoint(-1, -1));
    QTest::mouseMove(control, control->rect().center());
    QTest::mouseMove(window, corner);
}

}  // namespace velmora_test
