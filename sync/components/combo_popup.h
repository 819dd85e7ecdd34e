// The animated drop-down surface of the program's combo boxes: a frameless, translucent popup
// that shows one container below its target (above when the target's screen has no room
// below) and grows from height 0 to the container's height. Used by the combo boxes only.
#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

class ComboPopup : public QWidget
{
    Q_OBJECT

public:
    explicit ComboPopup(QWidget* parent, QWidget* target = nullptr, QWidget* container = nullptr);

    QWidget* container() const;
    // Makes the popup the container's parent.
    void set_container(QWidget* container);
    QWidget* target() const;
    void set_target(QWidget* target);
    int offset() const;
    // Vertical gap between target and popup.
    void set_offset(int offset);
    // Fixed width from the next opening on; 0 or less follows the container and the target.
    void set_width(int width);

    void show_popup();
    void hide_popup();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void _showed();
    void _closed();

private:
    int _get_show_width() const;

    QPointer<QWidget> _container;
    QPointer<QWidget> _target;
    int _offset = 0;
    int _width = 0;
    QPropertyAnimation* _animation;
    QPropertyAnimation* _close_animation;
};
