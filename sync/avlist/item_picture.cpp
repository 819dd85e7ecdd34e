/*
 * Makes the pictures shown for media files and the labels that hold them. item_pixmap picks a
 * default picture or crops, scales and rounds the record's own frame; the defaults go through
 * scaled_resource, which looks them up in Qt's pixmap cache by name and width. picture_label wraps
 * a finished pixmap.
 */
#include "avlist/item_picture.h"

#include <QImage>
#include <QLabel>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <limits>

#include "common/sync_sdk_wrapper.h"
#include "utils.h"

namespace item_picture {

QPixmap scaled_resource(const QString& resource, int width)
{
    const QString key = resource + QLatin1Char('@') + QString::number(width);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(resource).scaledToWidth(width, Qt::SmoothTransformation);
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

QPixmap item_pixmap(const MediaFileInfo& record, int width, double aspect_ratio)
{
    if (record.videoTracks.empty())
        return scaled_resource(QStringLiteral(":/images/audio_default.png"), width);
    const auto video_default = [width] { return scaled_resource(QStringLiteral(":/images/video_default.png"), width); };
    if (record.imageData.empty())
        return video_default();
    const qint64 columns = record.imageWidth;
    const qint64 rows = record.imageHeight;
    // Must come before the stride check, which divides by columns * 4.
    if (columns <= 0 || rows <= 0)
        return QPixmap();
    // Sides that the buffer cannot hold (or a stride past int) are never wrapped.
    const qint64 stride = columns * 4;
    // Dividing the size avoids multiplying stride by rows: 1920 x 1080 has a stride of 7680, and a
    // buffer one byte short of 8294400 yields 1079 rows, hence the default.
    if (stride > std::numeric_limits<int>::max() || qint64(record.imageData.size()) / stride < rows)
        return video_default();
    const QImage frame(record.imageData.data(), int(columns), int(rows), int(stride), QImage::Format_RGB32);
    // fromImage copies the pixels out of the record's buffer.
    const QPixmap whole = QPixmap::fromImage(frame);
    QPixmap picture = whole.copy(utils::clipped_rect(whole.width(), whole.height(), aspect_ratio))
                          .scaledToWidth(width, Qt::SmoothTransformation);
    // Rounded after scaling, so the radius of 4 is in final pixels whatever the frame's size.
    utils::set_pixmap_rounded(picture, 4);
    return picture;
}

QLabel* picture_label(const QPixmap& picture, int band, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setPixmap(picture);
    // A 164 x 122 picture with a band of 2 gives a 168 x 126 label.
    label->setFixedSize(picture.size() + QSize(2 * band, 2 * band));
    label->setAlignment(Qt::AlignCenter);
    auto* overlay = new QVBoxLayout(label);
    overlay->setContentsMargins(0, 0, 0, 0);
    return label;
}

}  // namespace item_picture
