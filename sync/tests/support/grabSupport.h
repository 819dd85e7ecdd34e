// Saving what a widget shows, so that a run leaves pictures a person can look at.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace velmora_test {

// Renders the widget with QWidget::grab, saves it as <name>.png in the build's picture
// folder and returns the picture.
QImage grabAndSave(QWidget* widget, const QString& name);

// True when the picture holds more than one colour.
bool hasContent(const QImage& image);

}  // namespace velmora_test
