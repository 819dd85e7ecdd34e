#include "avlist/item_picture.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace item_picture {

QPixmap placeholder(QSize size)
{
    static QHash<quint64, QPixmap> made;
    const quint64 key = (quint64(size.width()) << 32) | quint32(size.height());
    auto found = made.find(key);
    if (found == made.end()) {
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2E, 0x2E, 0x2E));
        painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 4, 4);
        painter.end();
        found = made.insert(key, picture);
    }
    return *found;
}

QLabel* picture_label(const QPixmap& picture, int band, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setPixmap(picture);
    label->setFixedSize(picture.size() + QSize(2 * band, 2 * band));
    label->setAlignment(Qt::AlignCenter);
    auto* overlay = new QVBoxLayout(label);
    overlay->setContentsMargins(0, 0, 0, 0);
    return label;
}

}  // namespace item_picture
