// The overlay under every dialog of the program: a dimming layer over the whole parent window
// with a framed, shadowed content area that each dialog fills. While shown, the dialog counts
// as open in the dialog registry and holds the keyboard as a modal dialog does: the focus moves
// into it, Tab and Shift+Tab stay inside it, Escape presses its Cancel or close button, and the
// focus goes back where it was when it hides. The overlay is a child widget, not a window, so
// Qt's window modality does none of that for it.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPoint>
#include <QPointer>

class QAbstractButton;
class QHBoxLayout;

// The content frame; a type of its own so that style sheets can select it by name.
class DialogFrame : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;
};

class MaskDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment content_alignment READ content_alignment WRITE set_content_alignment)

public:
    // The overlay covers parent (the creator's top-level window) and follows that window's size.
    explicit MaskDialog(QWidget* parent);
    ~MaskDialog() override;

    Qt::Alignment content_alignment() const { return _content_alignment; }
    void set_content_alignment(Qt::Alignment alignment);
    bool closed() const { return _closed; }
    void set_shadow_effect(qreal blur_radius = 60, const QPoint& offset = QPoint(0, 10),
                           const QColor& color = QColor(0, 0, 0, 100));

    // Accept and reject end the dialog without a close event; they release it too.
    void done(int result) override;
    void setVisible(bool visible) override;

    // The button Escape presses (the dialog's Cancel or close button) while it is shown and
    // enabled; a dialog without one ignores Escape.
    void set_escape_button(QAbstractButton* button);
    // The widget that takes the focus when the dialog shows, for a dialog whose first field
    // (or else its default button) is not the right one.
    void set_first_focus(QWidget* widget);

    QWidget* window_mask;
    DialogFrame* content;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

    QHBoxLayout* _h_box_layout;

private:
    // Takes this dialog's own registry entry out and stops following the window; safe to repeat.
    void _release();
    QString _registry_key() const;
    // Whether Tab may stop at widget: one of this dialog's own, shown, enabled, taking Tab.
    bool _takes_tab_focus(const QWidget* widget) const;
    QWidget* _initial_focus() const;
    bool _holds_focus() const;
    void _give_focus_back();
    void _hand_on_focus_before();

    bool _closed = false;
    Qt::Alignment _content_alignment = Qt::AlignCenter;
    QPointer<QWidget> _followed_window;
    QString _registered_key;  // the key this dialog is registered under, empty when it is not
    QPointer<QAbstractButton> _escape_button;
    QPointer<QWidget> _first_focus;
    QPointer<QWidget> _focus_before;  // where the focus was when the dialog showed
};
