// Shaping of thumbnails and previews: a centred crop and rounded corners.
#include "utils.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace utils {

// Computes the largest centred crop along one axis, leaving the other at full size, and separately
// cuts a pixmap's corners in place through a one-bit mask.
QRect clipped_rect(int src_width, int src_height, double aspect_ratio)
{
    if (src_width > src_height) {
        // The cap keeps the crop inside the source: 1920x1080 at 1.5 gives width 1620 and x 150,
        // but 1000x900 stays whole, off the ratio.
        const int width = std::min(src_width, int(src_height * aspect_ratio));
        const int x = std::max(0, int((src_width - width) / 2.0));
        return QRect(x, 0, width, src_height);
    }
    // The reciprocal first: 81 * (1 / 1.35) is exactly 60, whereas 81 / 1.35 truncates to 59.
    const int height = std::min(src_height, int(src_width * (1.0 / aspect_ratio)));
    const int y = std::max(0, int((src_height - height) / 2.0));
    return QRect(0, y, src_width, height);
}

void set_pixmap_rounded(QPixmap& pixmap, qreal radius)
{
    QBitmap mask(pixmap.size());
    QPainter painter(&mask);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // In a bitmap mask white means transparent and black opaque, so only the rounded rectangle
    // drawn next stays visible.
    painter.fillRect(mask.rect(), QColor(255, 255, 255, 255));
    painter.setBrush(QColor(0, 0, 0, 255));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(mask.rect(), radius, radius);
    painter.end();
    pixmap.setMask(mask);
}

}  // namespace utils
