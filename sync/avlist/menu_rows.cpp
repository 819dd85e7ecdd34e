/*
 * Draws the rows of the file menu, whose highlight is a style sheet swapped by hover() and
 * unhover() plus an optional opacity effect. The base class supplies both, and the Remove row adds
 * its icon around the base calls. Each row builds its own layout, and setLayout() makes the labels
 * in it children of the row, which then deletes them.
 */
#include "avlist/menu_rows.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include "components/dot.h"

// The type selector also matches subclasses, so one sheet serves the group rows and the Remove
// row.
const QString CustomActionWidget::hover_sheet = QStringLiteral(
    "CustomActionWidget {\n"
    "    background: rgba(255, 191, 0, 0.5);\n"
    "    color: #FFFFFF;\n"
    "    border-radius: 8px;\n"
    "}");
const QString CustomActionWidget::reset_sheet = QStringLiteral("CustomActionWidget {}");

CustomActionWidget::CustomActionWidget(QWidget* parent) : QWidget(parent)
{
    // A plain widget paints a style-sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Moves reach the row, which leaves them to the menu.
    setMouseTracking(true);
}

void CustomActionWidget::set_opacity(double value)
{
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(value);
    setGraphicsEffect(effect);
}

// Setting a null effect also deletes the installed one; with none installed nothing happens.
void CustomActionWidget::remove_opacity() { setGraphicsEffect(nullptr); }

bool CustomActionWidget::_mouse_left_button_pressed()
{
    // Asks the application for the button state because hover() is called without a mouse event.
    return QApplication::mouseButtons().testFlag(Qt::LeftButton);
}

void CustomActionWidget::hover()
{
    setStyleSheet(hover_sheet);
    if (_mouse_left_button_pressed())
        set_opacity(0.5);
}

void CustomActionWidget::unhover()
{
    setStyleSheet(reset_sheet);
    remove_opacity();
}

GroupActionWidget::GroupActionWidget(int index, const QString& color, QWidget* parent) : CustomActionWidget(parent)
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(12);
    layout->addWidget(new Dot(QColor(color)));
    const QString text = title(index);
    layout->addWidget(new QLabel(text));
    setLayout(layout);
    setAccessibleName(text);
}

QString GroupActionWidget::title(int index) { return QStringLiteral("Group ") + QString::number(index); }

RemoveActionWidget::RemoveActionWidget(const QString& title, QWidget* parent) : CustomActionWidget(parent)
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(20, 10, 18, 10);
    label_title = new QLabel(title);
    layout->addWidget(label_title);
    layout->addStretch(1);
    icon_label = new QLabel();
    // Hidden explicitly, so showing the row does not show the icon with it; only hover() does.
    icon_label->hide();
    icon_label->setFixedSize(20, 20);
    icon_label->setScaledContents(true);
    icon_label->setPixmap(QPixmap(QStringLiteral(":/images/menu_remove_file.png")));
    layout->addWidget(icon_label);
    setLayout(layout);
    setAccessibleName(title);
}

void RemoveActionWidget::hover()
{
    icon_label->show();
    CustomActionWidget::hover();
}

void RemoveActionWidget::unhover()
{
    icon_label->hide();
    CustomActionWidget::unhover();
}
