#include "components/mask_dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>

#include "common/dialog_manager.h"
#include "utils.h"

MaskDialog::MaskDialog(QWidget* parent)
    : QDialog(parent)
{
    _h_box_layout = new QHBoxLayout(this);
    _h_box_layout->setContentsMargins(0, 0, 0, 0);
    _h_box_layout->setSpacing(0);
    // Made before the frame, so it lies below it.
    window_mask = new QWidget(this);
    content = new DialogFrame(this);
    content->setObjectName(QStringLiteral("root"));
    content->setFrameShape(QFrame::WinPanel);

    // Without a window type the dialog is a child widget drawn over the parent's other children.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(0, 0, parent->width(), parent->height());
    window_mask->resize(size());
    window_mask->setStyleSheet(QStringLiteral("background:rgba(27, 27, 27, 0.8)"));
    _h_box_layout->addWidget(content, 0, _content_alignment);
    set_shadow_effect();

    _followed_window = window();
    _followed_window->installEventFilter(this);
}

MaskDialog::~MaskDialog()
{
    _release();
}

void MaskDialog::set_content_alignment(Qt::Alignment alignment)
{
    _content_alignment = alignment;
    _h_box_layout->setAlignment(content, alignment);
}

void MaskDialog::set_shadow_effect(qreal blur_radius, const QPoint& offset, const QColor& color)
{
    auto* shadow = new QGraphicsDropShadowEffect(content);
    shadow->setBlurRadius(blur_radius);
    shadow->setOffset(offset.x(), offset.y());
    shadow->setColor(color);
    content->setGraphicsEffect(shadow);
}

QString MaskDialog::_registry_key() const
{
    // The most derived class, without its namespace ("components::LoadingDialog" -> "LoadingDialog").
    const QString name = QString::fromLatin1(metaObject()->className());
    const qsizetype at = name.lastIndexOf(QLatin1String("::"));
    return at < 0 ? name : name.mid(at + 2);
}

void MaskDialog::showEvent(QShowEvent* e)
{
    _registered_key = _registry_key();
    DialogManager::instance().register_dialog(_registered_key, this);
    if (utils::is_windows()) {
        auto* effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(200);
        fade->setEasingCurve(QEasingCurve::InSine);
        connect(fade, &QPropertyAnimation::finished, effect, &QObject::deleteLater);
        fade->start();
    }
    QDialog::showEvent(e);
}

void MaskDialog::closeEvent(QCloseEvent* e)
{
    _release();
    _closed = true;
    QDialog::closeEvent(e);
}

void MaskDialog::done(int result)
{
    _release();
    _closed = true;
    QDialog::done(result);
}

void MaskDialog::set_escape_button(QAbstractButton* button) { _escape_button = button; }

void MaskDialog::set_first_focus(QWidget* widget) { _first_focus = widget; }

void MaskDialog::setVisible(bool visible)
{
    if (visible == isVisible()) {
        QDialog::setVisible(visible);
        return;
    }
    if (visible) {
        QWidget* before = window()->focusWidget();
        if (before != this && !isAncestorOf(before))
            _focus_before = before;
        QDialog::setVisible(true);
        if (isVisible()) {
            QWidget* first = _initial_focus();
            (first ? first : static_cast<QWidget*>(this))->setFocus(Qt::TabFocusReason);
        }
        return;
    }
    // Only a dialog that has the focus gives it back: one closing under another dialog leaves
    // that one's focus alone, and hands on where the focus goes when that one closes.
    const bool held = _holds_focus();
    QDialog::setVisible(false);
    if (held)
        _give_focus_back();
    else
        _hand_on_focus_before();
}

void MaskDialog::_hand_on_focus_before()
{
    // An overlay shown over this one took the focus from one of this one's controls, which go
    // with it: that overlay gives the focus back to the control this one took it from.
    for (MaskDialog* other : window()->findChildren<MaskDialog*>()) {
        QWidget* taken_from = other->_focus_before;
        if (other != this && taken_from && (taken_from == this || isAncestorOf(taken_from)))
            other->_focus_before = _focus_before;
    }
}

bool MaskDialog::_holds_focus() const
{
    QWidget* focus = window()->focusWidget();
    return focus == this || isAncestorOf(focus);
}

void MaskDialog::_give_focus_back()
{
    if (_focus_before && _focus_before->isVisible() && _focus_before->isEnabled()) {
        _focus_before->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Gone or hidden meanwhile: the window's next control, as for any hidden focus widget.
    QDialog::focusNextPrevChild(true);
}

bool MaskDialog::_takes_tab_focus(const QWidget* widget) const
{
    return widget != this && isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->focusProxy() == nullptr;
}

QWidget* MaskDialog::_initial_focus() const
{
    if (_first_focus && _takes_tab_focus(_first_focus))
        return _first_focus;
    // The first field in Tab order; without one the default button, else the first button.
    QWidget* default_button = nullptr;
    QWidget* first_button = nullptr;
    for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        if (!_takes_tab_focus(widget))
            continue;
        auto* button = qobject_cast<QPushButton*>(widget);
        if (button == nullptr)
            return widget;
        if (first_button == nullptr)
            first_button = button;
        if (default_button == nullptr && button->isDefault())
            default_button = button;
    }
    return default_button ? default_button : first_button;
}

bool MaskDialog::focusNextPrevChild(bool next)
{
    // Tab walks this dialog's controls in a ring and never reaches the covered window's.
    QWidget* start = window()->focusWidget();
    if (start != this && !isAncestorOf(start))
        start = this;
    QWidget* widget = start;
    do {
        widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
        if (_takes_tab_focus(widget)) {
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (widget != start);
    // Nothing else takes it: a control hidden under the focus leaves it to the overlay itself.
    if (start != this && !start->isVisible() && isVisible())
        setFocus(Qt::OtherFocusReason);
    return true;
}

void MaskDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Cancel)) {
        // As the dialog's Cancel or close button: through close(), never through reject().
        if (_escape_button && _escape_button->isVisible() && _escape_button->isEnabled())
            _escape_button->click();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void MaskDialog::_release()
{
    if (!_registered_key.isEmpty()) {
        DialogManager::instance().unregister(_registered_key, this);
        _registered_key.clear();
    }
    if (_followed_window) {
        _followed_window->removeEventFilter(this);
        _followed_window.clear();
    }
}

void MaskDialog::resizeEvent(QResizeEvent* e)
{
    window_mask->resize(e->size());
    QDialog::resizeEvent(e);
}

bool MaskDialog::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == _followed_window && e->type() == QEvent::Resize) {
        resize(static_cast<QResizeEvent*>(e)->size());
    }
    return QDialog::eventFilter(obj, e);
}
