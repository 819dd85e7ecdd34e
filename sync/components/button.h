// Push buttons with press and hover feedback, and icon buttons with a rounded hover highlight.
#pragma once

#include <QIcon>
#include <QPushButton>
#include <QSize>
#include <QToolButton>

#include <optional>

class QEnterEvent;

enum class IconAlignment { Left, Top, Right, Bottom };

// A push button that dims to 0.7 while the pointer is over it and to 0.5 while pressed.
class Button : public QPushButton
{
    Q_OBJECT

public:
    explicit Button(const QString& text = QString(), const std::optional<QString>& style = std::nullopt,
                    QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// A checkable push button, unchecked at first, with no feedback of its own.
class ToggleButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ToggleButton(const QString& text = QString(), const std::optional<QString>& style = std::nullopt,
                          QWidget* parent = nullptr);
};

// A tool button with an icon that dims to 0.5 while pressed. It gets its parent from a layout.
class IconButton : public QToolButton
{
    Q_OBJECT

public:
    IconButton(const QString& text, const QIcon& icon, const QSize& icon_size,
               Qt::ToolButtonStyle tool_button_style);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// An icon button that paints a faint rounded highlight over itself while the pointer rests on
// it and no mouse button has been pressed since it entered; subclasses say where.
class HighlightIconButton : public IconButton
{
    Q_OBJECT

public:
    // Corner radius of the highlight, for both the x and the y radius.
    int radius;

protected:
    HighlightIconButton(const QString& text, const QIcon& icon, const QSize& icon_size,
                        Qt::ToolButtonStyle tool_button_style, int radius);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    virtual QRectF _highlight_rect() const = 0;

private:
    bool _hovered = false;
    bool _pressed = false;
};

// The highlight has the icon's size, sits 2 px below the top edge and is centred across.
class HoveredIconButton : public HighlightIconButton
{
    Q_OBJECT

public:
    HoveredIconButton(const QString& text, const QIcon& icon, const QSize& icon_size,
                      Qt::ToolButtonStyle tool_button_style, int radius = 6);

protected:
    QRectF _highlight_rect() const override;
};

// The highlight is 4 px larger than the icon each way, centred both ways.
class HoveredIconButton2 : public HighlightIconButton
{
    Q_OBJECT

public:
    HoveredIconButton2(const QString& text, const QIcon& icon, const QSize& icon_size,
                       Qt::ToolButtonStyle tool_button_style, int radius = 4);

protected:
    QRectF _highlight_rect() const override;
};

// A HoveredIconButton that shows a second icon while checked. The owner makes it checkable.
class CheckableIconButton : public HoveredIconButton
{
    Q_OBJECT

public:
    CheckableIconButton(const QString& text, const QIcon& icon, const QIcon& checked_icon,
                        const QSize& icon_size, Qt::ToolButtonStyle tool_button_style);

private slots:
    void _state_changed();

private:
    QIcon _default_icon;
    QIcon _checked_icon;
};
