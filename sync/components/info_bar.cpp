/*
 * Shows short messages as frameless popups that fade out after a given time, with at most one of
 * them tracked by ToastManager. A Toast wraps and measures its text while it is constructed, then
 * places itself and starts its timer when shown. The timer leads to _fade_out, whose animation
 * ends in close(), and closeEvent announces the end and schedules the deletion. ToastManager
 * listens to that signal to forget the toast it holds.
 */
#include "components/info_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "common/widget_extension.h"
#include "utils.h"

namespace {

const char* const kToastSheet = R"(Toast {
    border: none;
}
#contentLabel {
    outline: none;
    background-color: rgba(120, 120, 120, 1);
    border-radius: 25px;
    border: none;
    min-height: 50px;
    color: rgba(255, 255, 255, 1);
    font-size: 16px;
    line-height: 20px;
    font-weight: 500;
})";

// A toast as assistive software sees it: an alert named by its text, which a screen reader
// speaks as it appears.
class ToastAccessible : public QAccessibleWidget
{
public:
    explicit ToastAccessible(QWidget* toast) : QAccessibleWidget(toast, QAccessible::AlertMessage) {}
};

// Qt asks installed factories by class name; returning null for other classes leaves them to the
// remaining factories and Qt's defaults.
QAccessibleInterface* toast_accessible(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("Toast") && object && object->isWidgetType())
        return new ToastAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

Toast::Toast(const QString& content, int duration, QWidget* parent)
    : QFrame(parent), content(content), duration(duration), _parent(parent)
{
    // A static initialiser runs once, so the factory is installed with the first toast and not
    // again for later ones.
    static const bool accessible_as_alert = (QAccessible::installFactory(toast_accessible), true);
    (void)accessible_as_alert;
    setAccessibleName(content);
    setFrameShape(QFrame::Box);
    setMinimumWidth(0);
    content_label = new QLabel(content);
    content_label->setContentsMargins(30, 15, 30, 15);
    content_label->setMaximumWidth(720);
    opacityEffect = new QGraphicsOpacityEffect(this);
    opacityEffect->setOpacity(1.0);  // Qt's default is 0.7
    opacity_animation = new QPropertyAnimation(opacityEffect, "opacity", this);
    setGraphicsEffect(opacityEffect);
    _set_style_sheet();

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_label);
    _ajust_text();
    // The text has to be wrapped first: the toast takes its size from the label, and showEvent
    // centres it by that width.
    adjustSize();
    setMinimumHeight(50);

    setAttribute(Qt::WA_TranslucentBackground);
    // The Popup flag makes the toast a window of its own even with a parent, which is why
    // showEvent moves it in screen coordinates.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup | Qt::NoDropShadowWindowHint);
    _close = false;
}

Toast* Toast::create(const QString& content, int duration, QWidget* parent)
{
    auto* toast = new Toast(content, duration, parent);
    toast->show();
    return toast;
}

void Toast::_set_style_sheet()
{
    content_label->setObjectName(QStringLiteral("contentLabel"));
    setStyleSheet(QString::fromUtf8(kToastSheet));
}

void Toast::_ajust_text()
{
    // Measured with the font the sheet gives the label, so that every line fits the pill.
    content_label->ensurePolished();
    content_label->setText(
        WidgetExtension::wrap_line(content_label->fontMetrics(), content, content_label->maximumWidth() + 1));
}

void Toast::showEvent(QShowEvent* e)
{
    QFrame::showEvent(e);
    // A negative duration starts no timer, so the toast stays until something closes it; 0 starts
    // the fade as soon as the event loop runs again.
    if (duration >= 0) {
        QTimer::singleShot(duration, this, &Toast::_fade_out);
    }
    const int y = utils::is_windows() ? 40 : 20;
    if (_parent) {
        // Halves go to the even neighbour.
        const int x = static_cast<int>(std::nearbyint((_parent->width() - width()) / 2.0));
        // With a parent 1000 wide, a toast of 301 gives 349.5 and one of 299 gives 350.5; both
        // land at x = 350.
        move(_parent->mapToGlobal(QPoint(x, y)));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Without a window to lie over, the top centre of the screen.
        const QRect area = screen->availableGeometry();
        move(area.x() + static_cast<int>(std::nearbyint((area.width() - width()) / 2.0)), area.y() + y);
    }
    // Announced where the platform's bridge knows alerts; elsewhere the alert that shows is.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void Toast::_fade_out()
{
    // The timer can still fire between closeEvent and the deferred deletion; a closed toast must
    // not start fading.
    if (_close) {
        return;
    }
    opacity_animation->setDuration(200);
    opacity_animation->setStartValue(1.0);
    opacity_animation->setEndValue(0.0);
    connect(opacity_animation, &QPropertyAnimation::finished, this, &QWidget::close);
    opacity_animation->start();
}

void Toast::closeEvent(QCloseEvent* e)
{
    emit closed();
    // Deletion waits for the event loop, so the toast outlives the slots of closed() and the rest
    // of close().
    deleteLater();
    _close = true;
    e->accept();
}

ToastManager* ToastManager::_instance = nullptr;

ToastManager* ToastManager::instance()
{
    if (!_instance) {
        _instance = new ToastManager();
    }
    return _instance;
}

ToastManager::ToastManager()
    : QObject(nullptr)
{
}

void ToastManager::show(const QString& content, int duration, QWidget* parent)
{
    if (info_bar) {
        // Closing emits closed() at once, so _on_closed clears info_bar before the new toast is
        // stored in it.
        info_bar->close();
    }
    info_bar = Toast::create(content, duration, parent);
    connect(info_bar, &Toast::closed, this, &ToastManager::_on_closed);
}

void ToastManager::_on_closed()
{
    // Only the toast shown last is forgotten; an older one closing late changes nothing.
    if (sender() == info_bar) {
        info_bar = nullptr;
    }
}
