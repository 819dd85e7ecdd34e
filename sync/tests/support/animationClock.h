// Qt's animations on a clock the test moves. While one is alive, every animation of the GUI
// thread advances only through advance(), so a look taken "halfway through" stays halfway and a
// popup's closing ends exactly when the test says, however busy the machine is.
#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>

namespace velmora_test {

class AnimationClock : public QAnimationDriver
{
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    // Moves time on by ms in frames of 16 ms, delivering what each frame posts.
    void advance_ms(int ms)
    {
        for (int left = ms; left > 0; left -= kFrame) {
            _elapsed += qMin(left, kFrame);
            advance();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Qt adds this to the time it had when the clock (re)started: counted from each start.
    qint64 elapsed() const override { return _elapsed; }

protected:
    void start() override
    {
        _elapsed = 0;
        QAnimationDriver::start();
    }

private:
    static constexpr int kFrame = 16;
    qint64 _elapsed = 0;
};

}  // namespace velmora_test
