// A label of one plain line that lays its glyphs out once: the info texts of a row or tile
// are painted at every scroll step that shows them, and change far less often.
#pragma once

#include <QFont>
#include <QLabel>
#include <QStaticText>

class FixedTextLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FixedTextLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the label draws nothing but its line of left-to-right text, as the base would
    // draw it (the base turns the alignment round for a right-to-left line).
    bool draws_line_only() const;

    QStaticText _laid_out;
    QFont _laid_out_font;
};
