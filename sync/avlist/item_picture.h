// The picture area of a list row or grid tile. Until first frames are shown each file gets a
// plain placeholder of the picture's size; the group badge and the other marks lie over it.
#pragma once

#include <QPixmap>
#include <QSize>

class QLabel;
class QWidget;

namespace item_picture {

inline constexpr QSize ListSize{164, 122};
inline constexpr QSize GridSize{108, 80};

// One shared pixmap per size, made on first use.
QPixmap placeholder(QSize size);

// A fixed-size label showing picture centred with band pixels around it, carrying an empty
// vertical layout (margins 0) for the marks.
QLabel* picture_label(const QPixmap& picture, int band, QWidget* parent);

}  // namespace item_picture
