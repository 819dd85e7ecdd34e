// Greying widgets out and breaking text into lines that fit a width.
#pragma once

#include <QString>

#include <functional>

class QFontMetrics;
class QWidget;

class WidgetExtension {
public:
    // Enables the widget and drops its graphics effect, or disables it at 0.3 opacity.
    static void set_enable(QWidget* widget, bool enable);
    // The text with line feeds added (and some overflowing spaces replaced by them) so that
    // each line fits max_line_width pixels, measuring each character's ink.
    static QString wrap_line(const QFontMetrics& font, const QString& text, int max_line_width);
    // The same walk with any measure of a character's width.
    static QString wrap_line(const std::function<int(QChar)>& width_of, const QString& text,
                             int max_line_width);
};
