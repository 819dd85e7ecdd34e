// The playback volume popup: one vertical slider of whole percent on a dark rounded panel,
// opened just above the button it belongs to.
#pragma once

#include <QWidget>

class Slider;

class VolumeController : public QWidget
{
    Q_OBJECT

public:
    // parent: the volume button; the popup opens over it.
    explicit VolumeController(QWidget* parent = nullptr);

    void setup();
    // Makes the panel and its slider.
    QWidget* volume_slider();
    // A fraction 0..1; moving the slider emits volume_changed as a user's move does.
    void set_volume(double value);

    QWidget* _view = nullptr;
    Slider* slider = nullptr;

signals:
    void volume_changed(double volume);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_slider_value_changed(int value);
};

// Whole percent of a fraction: the product is rounded to 9 decimals first, so that 0.57 gives
// 57 and not the 56 of its binary 56.99999...
int volume_percent(double value);
