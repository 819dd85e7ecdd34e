// One playback lane: the visible player with its timeline slider. So far only the slider and
// the end-of-media signal exist; playback comes with the player itself.
#pragma once

#include <QWidget>

class QSlider;

class Player : public QWidget
{
    Q_OBJECT

public:
    explicit Player(QWidget* parent = nullptr, bool enable_video = true, int index = 0);

    // The timeline in whole milliseconds, 0 to the timeline's length.
    QSlider* total_slider() const { return _total_slider; }
    int index() const { return _index; }
    bool enable_video() const { return _enable_video; }

signals:
    void eof_reached(Player* player);

private:
    QSlider* _total_slider = nullptr;
    bool _enable_video = true;
    int _index = 0;
};
