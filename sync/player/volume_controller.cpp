/*
 * Converts between a volume fraction and a slider's whole percent, and places the popup that holds
 * the slider each time it is shown. The constructor builds everything through setup(), so the
 * slider exists before set_volume() can reach it.
 */
#include "player/volume_controller.h"

#include <QVBoxLayout>

#include <cmath>

#include "components/slider.h"

int volume_percent(double value)
{
    const double product = std::round(value * 100 * 1e9) / 1e9;
    // Any further fraction is cut, not rounded: 0.579 gives 57.
    return static_cast<int>(std::trunc(product));
}

VolumeController::VolumeController(QWidget* parent)
    : QWidget(parent)
{
    setup();
}

void VolumeController::setup()
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Popup makes this child widget a window of its own, which is why showEvent() moves it in
    // global coordinates.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    layout->addWidget(volume_slider());
}

QWidget* VolumeController::volume_slider()
{
    _view = new QWidget;
    _view->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout;
    _view->setLayout(layout);
    slider = new Slider;
    slider->setRange(0, 100);
    slider->setOrientation(Qt::Vertical);
    slider->setAccessibleName(tr("Volume"));
    connect(slider, &QSlider::valueChanged, this, &VolumeController::on_slider_value_changed);
    layout->addWidget(slider);
    _view->setStyleSheet(QStringLiteral("background: rgba(38, 38, 38, 1);border-radius: 8px;"));
    return _view;
}

void VolumeController::set_volume(double value)
{
    slider->setValue(volume_percent(value));
}

void VolumeController::on_slider_value_changed(int value)
{
    emit volume_changed(value / 100.0);
}

void VolumeController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* target = parentWidget();
    if (!target)
        return;
    const QPoint pos = target->mapToGlobal(QPoint(0, 0));
    const QSize panel = _view->sizeHint();
    // Floor division: a panel narrower than the button still centres within half a pixel.
    const int difference = panel.width() - target->width();
    // A panel 30 wide over a button 41 wide gives -11 and a half of -6, where plain division would
    // give -5.
    const int half = difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
    // Subtracting the panel's height and 6 more leaves a gap of 6 above the button.
    move(pos.x() - half, pos.y() - panel.height() - 6);
}
