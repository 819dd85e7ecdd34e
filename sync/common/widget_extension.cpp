/*
 * Dims disabled widgets and wraps text by a single walk over its characters. The walk adds up
 * widths and, when a line overflows, either turns the last space into a line feed or puts one in
 * front of the overflowing character.
 */
#include "common/widget_extension.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QList>
#include <QWidget>

void WidgetExtension::set_enable(QWidget* widget, bool enable)
{
    widget->setEnabled(enable);
    if (enable) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.3);
    widget->setGraphicsEffect(effect);  // the widget owns it and deletes the one it replaces
}

QString WidgetExtension::wrap_line(const QFontMetrics& font, const QString& text, int max_line_width)
{
    return wrap_line([&font](QChar c) { return font.boundingRect(c).width(); }, text, max_line_width);
}

QString WidgetExtension::wrap_line(const std::function<int(QChar)>& width_of, const QString& text,
                                   int max_line_width)
{
    const QChar line_feed(u'\n');
    const QChar space(u' ');
    int count = 0;
    int last_count = 0;
    QList<QChar> chars;
    qsizetype break_pos = 0;
    bool is_break_alpha = true;
    qsizetype n_inside_break = 0;

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const int length = width_of(c);
        count += length;
        // A space or a wide character is where a line may break.
        if (c == space || length > 1) {
            // Positions are in chars, which runs ahead of text by one for each line feed inserted;
            // a space replaced by a line feed shifts nothing.
            break_pos = i + n_inside_break;
            last_count = count;
            is_break_alpha = length == 1;
        }
        if (count <= max_line_width) {
            chars.append(c);
            continue;
        }
        const bool space_break = break_pos > 0 && is_break_alpha;
        if (space_break && c != space) {
            // With every width 1 and a limit of 4, "ab cd" overflows at d with count 5 and
            // last_count 3: the space becomes the line feed and count drops to 2, the width of
            // "cd".
            chars[break_pos] = line_feed;
            chars.append(c);
            if (last_count != 0) {
                count -= last_count;
                last_count = 0;
            } else {
                // The last break is already used up, so the word itself is split in front of c.
                chars.insert(i + n_inside_break, line_feed);
                break_pos = i + n_inside_break;
                n_inside_break += 1;
                count = length;
            }
        } else if (space_break) {
            chars.append(line_feed);  // the overflowing space itself becomes the break
            count = 0;
            last_count = 0;
        } else {
            // No space to break at: with every width 2 and a limit of 4, "abc" becomes "ab", a
            // line feed and "c".
            chars.append(line_feed);
            chars.append(c);
            n_inside_break += 1;
            count = length;
        }
    }
    return QString(chars.constData(), chars.size());
}
