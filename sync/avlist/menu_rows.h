// Rows of the file context menu that draw their own highlight: the menu calls hover() on the
// highlighted row and unhover() on the others. Pointer events pass on to the menu.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

class CustomActionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CustomActionWidget(QWidget* parent = nullptr);

    // Installs a new opacity effect; the one before goes with it.
    void set_opacity(double value);
    void remove_opacity();
    static bool _mouse_left_button_pressed();

    // Amber background; dimmed when the left button is held (a press dragged onto the row).
    virtual void hover();
    virtual void unhover();

    static const QString hover_sheet;
    static const QString reset_sheet;
};

// A sync group's entry: its colour dot and "Group <index>".
class GroupActionWidget : public CustomActionWidget
{
    Q_OBJECT

public:
    GroupActionWidget(int index, const QString& color, QWidget* parent = nullptr);

    // "Group <index>": the same words in every language.
    static QString title(int index);
};

// The Remove entry: its title, and the remove icon at the right end while highlighted.
class RemoveActionWidget : public CustomActionWidget
{
    Q_OBJECT

public:
    explicit RemoveActionWidget(const QString& title, QWidget* parent = nullptr);

    QLabel* label_title = nullptr;
    QLabel* icon_label = nullptr;

    void hover() override;
    void unhover() override;
};
