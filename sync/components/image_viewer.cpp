/*
 * Scales a picture down to a 600 x 300 box and shows it in a label, alone or inside a mask dialog
 * with a close button. ImageViewerDialog creates one ImageViewer for its content, and its path
 * constructor loads the file and delegates to the pixmap one. The picture passes through
 * set_image, which keeps the pixmap that image() returns.
 */
#include "components/image_viewer.h"

#include <QLabel>
#include <QVBoxLayout>

#include "components/button.h"

ImageViewer::ImageViewer(QWidget* parent, const QPixmap& image)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _image_label = new QLabel(this);
    _image_label->setStyleSheet(QStringLiteral("background: transparent;"));
    _image_label->setAlignment(Qt::AlignCenter);
    _image_label->setMaximumWidth(600);
    _image_label->setMaximumHeight(300);
    layout->addWidget(_image_label);
    // Needs _image_label, so it comes after the label is set up; a null image leaves the label
    // empty.
    set_image(image);
}

void ImageViewer::set_image(const QPixmap& image)
{
    if (image.isNull()) {
        return;
    }
    // One side over its limit is enough: 1200 x 300 becomes 600 x 150, and 400 x 600 becomes 200 x
    // 300. Exactly 600 x 300 is kept as it is.
    if (image.height() > 300 || image.width() > 600) {
        _image_label->setScaledContents(true);
        _image = image.scaled(600, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        _image_label->setScaledContents(false);
        _image = image;
    }
    _image_label->setPixmap(_image);
}

ImageViewerDialog::ImageViewerDialog(QWidget* parent, const QPixmap& image)
    : MaskDialog(parent)
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(40);
    layout->addWidget(new ImageViewer(nullptr, image));

    // The button has no text; the sheet's QPushButton rule draws the close picture on it.
    auto* close_button = new Button(QString());
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    set_escape_button(close_button);
    close_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(close_button, 0, Qt::AlignCenter);

    set_content_alignment(Qt::AlignCenter);
    _set_style_sheet();
}

ImageViewerDialog::ImageViewerDialog(QWidget* parent, const QString& image)
    : ImageViewerDialog(parent, QPixmap(image))
{
}

void ImageViewerDialog::_set_style_sheet()
{
    setStyleSheet(QStringLiteral("DialogFrame {\n"
                                 "    padding: 0;\n"
                                 "    background: transparent;\n"
                                 "}\n"
                                 "QPushButton {\n"
                                 "    background: transparent;\n"
                                 "    border: none;\n"
                                 "    image: url(:/images/general_page_close.svg);\n"
                                 "    image-position: center;\n"
                                 "    width: 48px;\n"
                                 "    height: 48px;\n"
                                 "}"));
}
