/*
 * Builds the header widgets of audio and video lines and turns their clicks into signals for the
 * rest of the program. An audio header only reports mute and solo, and opens a channel popup it
 * creates once, up front. A video header does more: its eye button switches the track line itself
 * before reporting the change. The source paths given at construction go out unchanged with each
 * of these signals, so receivers can tell which line was meant.
 */
#include "track/buttons.h"

#include <QHBoxLayout>

#include <iostream>

#include "components/button.h"
#include "components/track.h"
#include "track/audio_channel.h"

namespace {

constexpr int kHeaderWidth = 120;
constexpr int kHeaderHeight = 30;

}  // namespace

AudioButtons::AudioButtons(const QString& name, const QList<Channel*>& channels, const QStringList& sources)
    : QWidget(nullptr), _name(name), _channels(channels), _sources(sources)
{
    setMinimumHeight(kHeaderHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    name_button = new Button(QStringLiteral("A") + _name, QStringLiteral("track"));
    connect(name_button, &QPushButton::clicked, this, &AudioButtons::show_channels);
    layout->addWidget(name_button, 1);
    mute_button = new ToggleButton(QStringLiteral("M"), QStringLiteral("track"));
    connect(mute_button, &QPushButton::clicked, this, &AudioButtons::mute);
    layout->addWidget(mute_button, 0);
    _play_btn = new ToggleButton(QStringLiteral("S"), QStringLiteral("track"));
    connect(_play_btn, &QPushButton::clicked, this, &AudioButtons::solo);
    layout->addWidget(_play_btn, 0);
    setFixedWidth(kHeaderWidth);
    // Owned by the header: window() is the header itself while it has no parent.
    _channels_widget = new ChannelsWidget(_channels, name_button, window());
}

// Showing the popup is enough, since it places itself beside name_button in its show event. A line
// without channels gets no popup, and a popup already open is left as it is.
void AudioButtons::show_channels()
{
    if (_channels.isEmpty()) {
        std::cout << "no channel" << std::endl;
        return;
    }
    if (_channels_widget->isVisible()) {
        return;
    }
    _channels_widget->show();
}

void AudioButtons::mute()
{
    std::cout << "mute" << std::endl;
    // Qt emits clicked after a checkable button has toggled, so isChecked() here is the new state,
    // not the one before the click.
    emit mute_clicked(_sources, mute_button->isChecked());
}

void AudioButtons::solo()
{
    std::cout << "solo" << std::endl;
    emit solo_clicked(_sources, _play_btn->isChecked());
}

// Keeps track_line as a plain pointer without owning it. The eye's handler calls it unchecked, so
// it must be non-null and still alive whenever the eye is clicked.
VideoButtons::VideoButtons(int number, TrackLine* track_line, const QStringList& sources)
    : QWidget(nullptr), _number(number), _track_line(track_line), _sources(sources)
{
    setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(kHeaderHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    name_button = new ToggleButton(QStringLiteral("V%1").arg(number), QStringLiteral("track"));
    connect(name_button, &QPushButton::clicked, this, &VideoButtons::on_solo);
    layout->addWidget(name_button, 1);
    btn = new ToggleButton(QString(), QStringLiteral("eye"));
    // The eye has no text: it is named for what it does.
    btn->setAccessibleName(QStringLiteral("Visible"));
    connect(btn, &QPushButton::clicked, this, &VideoButtons::hide_video);
    layout->addWidget(btn, 0);
    setFixedWidth(kHeaderWidth);
}

// Changes the number and its label only. A line numbered 3 reads "V3", and its source paths stay
// the same when it is renumbered.
void VideoButtons::set_number(int n)
{
    _number = n;
    name_button->setText(QStringLiteral("V%1").arg(_number));
}

void VideoButtons::hide_video()
{
    // The new state comes from _visible, not from the button's checked state. After
    // set_visible(false), which changes only the flag, the next click therefore shows the line.
    if (_visible) {
        _visible = false;
        _track_line->deactive();
    } else {
        _visible = true;
        _track_line->active();
    }
    std::cout << "visible " << (_visible ? "True" : "False") << std::endl;
    // Sent after the line has been switched, so a receiver finds the line and the flag already in
    // agreement.
    emit visible_changed(_sources, _visible);
}

void VideoButtons::on_solo()
{
    emit play_clicked(_sources, name_button->isChecked());
}
