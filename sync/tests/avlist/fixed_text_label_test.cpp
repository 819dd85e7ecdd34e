// The info texts' label draws its line exactly where and as a plain QLabel draws it, and
// draws the new line after its text or font changed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "avlist/fixed_text_label.h"

namespace {

struct Case {
    Qt::Alignment align;
    const char* sheet;
    QString text = QStringLiteral("00:59:59:24 (25.00fps)");
};

QImage picture(QWidget* widget) { return widget->grab().toImage(); }

TEST(FixedTextLabel, DrawsItsLineAsAPlainLabelDoesThroughTextAndFontChanges)
{
    const Case cases[] = {
        {Qt::AlignLeft | Qt::AlignVCenter, "QLabel { color: #CCCCCC; font-size: 12px; }"},
        {Qt::AlignCenter, "QLabel { color: #FFFFFF; font-size: 14px; }"},
        {Qt::AlignRight | Qt::AlignBottom, "QLabel { color: #8A8A8A; font-size: 11px; }"},
        {Qt::AlignHCenter | Qt::AlignTop, ""},
        // A box of its own: the label draws it as the base does.
        {Qt::AlignLeft | Qt::AlignVCenter, "QLabel { background: #242424; border-radius: 2px; padding: 1px 4px; }"},
        // A right-to-left name: the base turns the alignment round for it.
        {Qt::AlignLeft | Qt::AlignVCenter, "", QStringLiteral("\u05e6\u05d9\u05dc\u05d5\u05dd.mov")},
    };
    for (const Case& c : cases) {
        QWidget holder;
        holder.setStyleSheet(QString::fromLatin1(c.sheet));
        QLabel plain(c.text, &holder);
        plain.setTextFormat(Qt::PlainText);
        FixedTextLabel fixed(plain.text(), &holder);
        for (QLabel* label : {&plain, static_cast<QLabel*>(&fixed)}) {
            label->setAlignment(c.align);
            label->setFixedSize(220, 30);
        }
        holder.resize(240, 80);
        fixed.move(0, 40);
        const QImage before = picture(&fixed);
        EXPECT_EQ(before, picture(&plain)) << c.sheet;

        // The line laid out for the old text or font is not drawn again.
        for (QLabel* label : {&plain, static_cast<QLabel*>(&fixed)})
            label->setText(QStringLiteral("No Audio-Timecode found"));
        EXPECT_NE(picture(&fixed), before) << c.sheet;
        EXPECT_EQ(picture(&fixed), picture(&plain)) << c.sheet;
        holder.setStyleSheet(holder.styleSheet() + QStringLiteral(" QLabel { font-size: 18px; }"));
        EXPECT_EQ(picture(&fixed), picture(&plain)) << c.sheet;
    }
}

}  // namespace
