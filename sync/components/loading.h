// The busy indicator (a ring whose arc runs clockwise, growing and shrinking) and the overlay
// that shows it above a message while the program waits.
#pragma once

#include <QWidget>

#include "components/mask_dialog.h"

class QParallelAnimationGroup;
class QPropertyAnimation;
class QSequentialAnimationGroup;

class Loading : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int startAngle READ startAngle WRITE setStartAngle)
    Q_PROPERTY(int spanAngle READ spanAngle WRITE setSpanAngle)
    Q_PROPERTY(int strokeWidth READ getStrokeWidth WRITE setStrokeWidth)

public:
    // With start true it turns from construction on.
    explicit Loading(QWidget* parent = nullptr, bool start = true);

    // A fresh cycle from rotation 0 and length 0.
    void start();
    // Stops and parks the arc at 9 o'clock with length 0.
    void stop();

    int startAngle() const { return _startAngle; }
    void setStartAngle(int angle);
    int spanAngle() const { return _spanAngle; }
    void setSpanAngle(int angle);
    int getStrokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(int width);

    // Where the arc starts, in 1/16 degree counter-clockwise from 3 o'clock.
    static int arc_start(int start_angle);

    QPropertyAnimation* startAngleAni1;
    QPropertyAnimation* startAngleAni2;
    QPropertyAnimation* spanAngleAni1;
    QPropertyAnimation* spanAngleAni2;
    QSequentialAnimationGroup* startAngleAniGroup;
    QSequentialAnimationGroup* spanAngleAniGroup;
    QParallelAnimationGroup* aniGroup;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int _strokeWidth = 6;
    int _startAngle = -180;
    int _spanAngle = 0;
};

namespace components {

// The busy overlay; the export progress dialog of the same name is another class.
class LoadingDialog : public MaskDialog
{
    Q_OBJECT

public:
    // text: the message, already translated.
    LoadingDialog(QWidget* parent, const QString& text);
};

}  // namespace components
