/*
 * Runs a spinner from two looping animation chains, one for rotation and one for length, that
 * write the widget's integer properties by name. Each write goes through a setter that stores the
 * angle and requests a repaint, where both angles become Qt arc units. The busy overlay puts a
 * spinner, turning from construction, above its message.
 */
#include "components/loading.h"

#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The name must match a Q_PROPERTY of target, since it is looked up at run time. The target owns
// the animation until a group adopts it.
QPropertyAnimation* angle_animation(QWidget* target, const char* property, int from, int to)
{
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(1000);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

}  // namespace

Loading::Loading(QWidget* parent, bool start)
    : QWidget(parent)
{
    // One 2 s cycle turns the arc three times, so the loop restarts without a jump.
    startAngleAni1 = angle_animation(this, "startAngle", 0, 450);
    startAngleAni2 = angle_animation(this, "startAngle", 450, 1080);
    // The front end is rotation plus span: it passes 630 degrees after one second while the tail
    // is at 450, and both meet at 1080 after two.
    spanAngleAni1 = angle_animation(this, "spanAngle", 0, 180);
    spanAngleAni2 = angle_animation(this, "spanAngle", 180, 0);
    startAngleAniGroup = new QSequentialAnimationGroup(this);
    spanAngleAniGroup = new QSequentialAnimationGroup(this);
    aniGroup = new QParallelAnimationGroup(this);
    startAngleAniGroup->addAnimation(startAngleAni1);
    startAngleAniGroup->addAnimation(startAngleAni2);
    spanAngleAniGroup->addAnimation(spanAngleAni1);
    spanAngleAniGroup->addAnimation(spanAngleAni2);
    aniGroup->addAnimation(startAngleAniGroup);
    aniGroup->addAnimation(spanAngleAniGroup);
    aniGroup->setLoopCount(-1);
    setFixedSize(40, 40);
    if (start) {
        this->start();
    }
}

void Loading::start()
{
    _startAngle = 0;
    _spanAngle = 0;
    aniGroup->start();
}

void Loading::stop()
{
    // Stopping keeps the last animated values, so both angles are reset by hand.
    aniGroup->stop();
    setProperty("startAngle", 0);
    setProperty("spanAngle", 0);
}

void Loading::setStartAngle(int angle)
{
    _startAngle = angle;
    update();
}

void Loading::setSpanAngle(int angle)
{
    _spanAngle = angle;
    update();
}

void Loading::setStrokeWidth(int width)
{
    _strokeWidth = width;
    update();
}

int Loading::arc_start(int start_angle)
{
    // Turns clockwise rotation from 9 o'clock into Qt's counter-clockwise angle from 3 o'clock.
    // For 450, % leaves -270, adding 360 gives 90, and the result is 1440.
    const int reduced = ((180 - start_angle) % 360 + 360) % 360;  // floored, 0..359
    return reduced * 16;
}

void Loading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int cw = _strokeWidth;
    // Qt centres the pen on the outline, so one stroke width comes off: 40 px with stroke 6 gives
    // a 34 px square starting at 3.
    const int w = std::min(height(), width()) - cw;
    const QRectF rc(cw / 2.0, height() / 2.0 - w / 2.0, w, w);

    QPen pen(QColor(69, 69, 69, 255), cw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawArc(rc, 0, 5760);
    pen.setColor(QColor(170, 170, 170, 255));
    painter.setPen(pen);
    painter.drawArc(rc, arc_start(_startAngle), -_spanAngle * 16);
}

namespace components {

// The parent must not be null, as the base reads its size. No escape button is set, so Escape
// leaves the overlay open.
LoadingDialog::LoadingDialog(QWidget* parent, const QString& text)
    : MaskDialog(parent)
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new Loading(), 0, Qt::AlignCenter);
    auto* message = new QLabel(text);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);
    set_content_alignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel {\n"
                                 "    font-size: 16px;\n"
                                 "    color: rgba(204, 204, 204, 1);\n"
                                 "    text-align: center;\n"
                                 "}\n"
                                 "DialogFrame {\n"
                                 "    padding: 0;\n"
                                 "    background: transparent;\n"
                                 "}"));
}

}  // namespace components
