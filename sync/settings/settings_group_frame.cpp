/*
 * Stacks a title label above a rounded content panel; subclasses put their controls into the panel
 * with set_layout() and change the title when the language does.
 */
#include "settings/settings_group_frame.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

SettingsGroupFrame::SettingsGroupFrame(const QString& title) : QFrame(nullptr)
{
    _set_style_sheet();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_label = new QLabel(title, this);
    title_label->setContentsMargins(0, 0, 0, 0);
    title_label->setAlignment(Qt::AlignVCenter);
    layout->addWidget(title_label);
    layout->addSpacing(10);
    content = new QFrame(this);
    // The "#content" rule in the style sheet finds the panel by this name.
    content->setObjectName(QStringLiteral("content"));
    layout->addWidget(content, 1);
}

void SettingsGroupFrame::set_layout(QLayout* layout)
{
    // The panel takes ownership of the layout and its widgets. Call this once per group: Qt
    // refuses a second layout while the first is installed.
    content->setLayout(layout);
}

void SettingsGroupFrame::set_title(const QString& title)
{
    title_label->setText(title);
}

void SettingsGroupFrame::_set_style_sheet()
{
    // ".QLabel" styles plain labels only; Label and other subclasses keep the page's look.
    setStyleSheet(QStringLiteral(
        "#content { border: none; outline: none; border-radius: 8px; background: rgba(64, 64, 64, 1); }\n"
        ".QLabel { font-weight: 700; font-size: 16px; color: #999893; }"));
}
