// The overlay under every dialog of the program: a dimming layer over the whole parent window
// with a framed, shadowed content area that each dialog fills. While shown, the dialog counts
// as open in the dialog registry.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPoint>
#include <QPointer>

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

    // Accept, reject and Escape end the dialog without a close event; they release it too.
    void done(int result) override;

    QWidget* window_mask;
    DialogFrame* content;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

    QHBoxLayout* _h_box_layout;

private:
    // Takes this dialog's own registry entry out and stops following the window; safe to repeat.
    void _release();
    QString _registry_key() const;

    bool _closed = false;
    Qt::Alignment _content_alignment = Qt::AlignCenter;
    QPointer<QWidget> _followed_window;
    QString _registered_key;  // the key this dialog is registered under, empty when it is not
};
