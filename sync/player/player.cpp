#include "player/player.h"

#include <QSlider>
#include <QVBoxLayout>

Player::Player(QWidget* parent, bool enable_video, int index)
    : QWidget(parent), _enable_video(enable_video), _index(index)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    _total_slider = new QSlider(Qt::Horizontal, this);
    _total_slider->setRange(0, 0);
    layout->addWidget(_total_slider);
}
