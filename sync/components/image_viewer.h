// One picture over the window, reduced to fit 600 x 300, with a close button below it.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "components/mask_dialog.h"

class QLabel;

// Shows a pixmap, reduced (never enlarged) to fit 600 x 300 with its proportions kept.
class ImageViewer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPixmap image READ image WRITE set_image)

public:
    explicit ImageViewer(QWidget* parent = nullptr, const QPixmap& image = QPixmap());

    // The pixmap shown: the reduced one when a reduction took place.
    QPixmap image() const { return _image; }
    // A null pixmap keeps what is shown.
    void set_image(const QPixmap& image);

private:
    QLabel* _image_label;
    QPixmap _image;
};

class ImageViewerDialog : public MaskDialog
{
    Q_OBJECT

public:
    // image: a pixmap, or the path of a picture file (an unreadable one shows nothing).
    ImageViewerDialog(QWidget* parent, const QPixmap& image);
    ImageViewerDialog(QWidget* parent, const QString& image);

private:
    void _set_style_sheet();
};
