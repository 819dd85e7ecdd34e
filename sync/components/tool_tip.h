// Help callouts (a white bubble with an arrow, beside the control it explains) and dark hover
// tips at a fixed offset from their widget.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;

// On which side of its target a callout opens.
enum class ToolTipPlacement { Bottom = 1, Top = 2 };

class ToolTip : public QWidget
{
    Q_OBJECT

public:
    // view: the content; target: the widget pointed at; target_position: the arrow's anchor in
    // global coordinates; parent: the owner.
    ToolTip(QWidget* view, QWidget* target, const QPoint& target_position, QWidget* parent);

    ToolTipPlacement placement() const { return _placement; }
    // Call before show(). Bottom makes room for the arrow above the content.
    void set_placement(ToolTipPlacement placement);
    // Replaces the content; the earlier view is deleted.
    void set_view(QWidget* view);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    QWidget* _view;
    QPointer<QWidget> _target;
    QPoint _pos;
    QHBoxLayout* _layout;
    ToolTipPlacement _placement = ToolTipPlacement::Top;
};

class TextTooltip : public QWidget
{
    Q_OBJECT

public:
    // parent: the widget explained, also the reference of the tip's place; text: already translated.
    TextTooltip(QWidget* parent, const QString& text);

    void setup();
    void setup_style_sheet();

    QString text;

protected:
    void showEvent(QShowEvent* e) override;
};
