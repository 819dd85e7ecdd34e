/*
 * Turns a widget into a picture on disk and tells a drawn picture from a blank one.
 */
#include "grabSupport.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace velmora_test {

QImage grabAndSave(QWidget* widget, const QString& name)
{
    QImage image = widget->grab().toImage();
    // QImage::save() does not create missing folders.
    QDir().mkpath(QStringLiteral(VELMORA_TEST_PNG_DIR));
    image.save(QStringLiteral(VELMORA_TEST_PNG_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

bool hasContent(const QImage& image)
{
    if (image.isNull()) {
        return false;
    }
    // The top-left pixel is the reference; the scan ends at the first pixel that differs, in alpha
    // too.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace velmora_test
