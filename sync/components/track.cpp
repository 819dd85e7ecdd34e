/*
 * Draws one timeline row as a horizontal box layout in which a clip's share of the width follows
 * its duration. TrackLine walks its records once, in the order given, and adds a gap where needed
 * and then an audio or video bar, with milliseconds as stretch factors. The bars place their
 * labels while being constructed; later resize and show events decide again whether picture and
 * name still fit. Records should come in order of offset, since a gap is measured from the
 * furthest end reached so far.
 */
#include "components/track.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>
#include <climits>
#include <iostream>
#include <stdexcept>

#include "utils.h"

namespace {

constexpr int kPictureWidth = 35;
constexpr int kPictureHeight = 25;
constexpr int kBarMinimumWidth = 8;
constexpr int kBarMinimumHeight = 30;
constexpr int kNameHiddenWidth = 50;
constexpr int kPictureHiddenWidth = 100;
constexpr int kNamePadding = 10;
constexpr qreal kDimmed = 0.3;

const char* const kAudioPicture = ":/images/track_audio_default.png";
const char* const kVideoPicture = ":/images/video_default.png";

// Layout stretch factors are ints: a negative stretch (overlapping or misplaced records) takes
// no room, and a stretch beyond the int range is held at its top.
int stretch_of(qint64 ms)
{
    // The clamp works on 64 bits before the cast, so a long stretch cannot wrap to a negative int:
    // -200 gives 0, 5000 stays 5000 and 3000000000 gives 2147483647.
    return static_cast<int>(std::clamp<qint64>(ms, 0, INT_MAX));
}

void dim(QWidget* widget)
{
    // An effect can serve only one widget, so each call makes its own. Qt deletes the widget's
    // previous effect when a new one is set, so dimming twice does not stack.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(kDimmed);
    widget->setGraphicsEffect(effect);
}

}  // namespace

// The fallback for segment_id reads the member file_path, not the parameter, which has been moved
// from by then. This relies on file_path being declared before segment_id in the struct, because
// members are initialised in declaration order.
TrackItemModel::TrackItemModel(QString name_, qint64 duration_, qint64 offset_, MediaType type_, QString file_path_,
                               std::optional<QPixmap> icon_, const QString& segment_id_, qint64 source_in_,
                               std::optional<qint64> source_duration_)
    : name(std::move(name_)),
      duration(duration_),
      offset(offset_),
      type(type_),
      file_path(std::move(file_path_)),
      icon(std::move(icon_)),
      segment_id(segment_id_.isEmpty() ? file_path : segment_id_),
      source_in(source_in_),
      source_duration(source_duration_.value_or(duration_))
{
}

namespace track {

// Only makes the labels; the subclass places them by calling _lay_out from its own constructor.
Track::Track(const QString& name, const std::optional<QPixmap>& icon, qint64 duration, qint64 offset, QWidget* parent)
    : QFrame(parent), _name(name), _icon(icon), _duration(duration), _offset(offset)
{
    _image = new QLabel(this);
    _image->setFixedSize(kPictureWidth, kPictureHeight);
    _image->setContentsMargins(0, 1, 0, 0);
    _image->setScaledContents(true);
    _image->setAlignment(Qt::AlignCenter);
    _text = new QLabel(this);
    setMinimumHeight(kBarMinimumHeight);
    setAccessibleName(name);
}

void Track::set_offset(qint64 offset)
{
    // Checked before the store, so a rejected value leaves the old offset in place.
    if (offset < 0) {
        throw std::out_of_range("偏移不能为负");
    }
    _offset = offset;
    setup_ui();
}

void Track::set_number(int number)
{
    if (number <= 0) {
        throw std::out_of_range("number start from 1");
    }
    _number = number;
}

void Track::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    _size_changed(event->size().width());
}

void Track::showEvent(QShowEvent* event)
{
    // Child widgets do not count as visible until the bar itself is shown, so a name elided
    // earlier was given the picture's room as well. Measuring again here corrects that.
    QFrame::showEvent(event);
    _size_changed(width());
}

void Track::_size_changed(int width)
{
    // Up to 50 px the bar is bare colour, from 51 to 100 px it shows the name alone, and from 101
    // px picture and name.
    if (width <= kNameHiddenWidth) {
        _image->setVisible(false);
        _text->setVisible(false);
        return;
    }
    _image->setVisible(width > kPictureHiddenWidth);
    _text->setVisible(true);
    _elidedText(width - kNamePadding);
}

// Shortens from _name, never from the text on display, so a bar that widens gets its full name
// back. It reads the picture's visibility, so _size_changed must set that first. At a bar width of
// 120 the name gets 120 - 10 - 35 = 75 px.
void Track::_elidedText(int width)
{
    int room = width;
    if (_image->isVisible()) {
        room -= _image->width();
    }
    _text->setText(_text->fontMetrics().elidedText(_name, Qt::ElideMiddle, room));
}

void Track::_lay_out(const QPixmap& picture, Qt::Alignment text_alignment)
{
    // An explicit minimum overrides the one the labels would ask for; without it a long name could
    // hold a short clip wider than its share of the time.
    setMinimumWidth(kBarMinimumWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _image->setPixmap(picture);
    layout->addWidget(_image, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addSpacing(5);
    // Replaces the label made by the base constructor, so a pointer taken from text_label() before
    // this call is dangling afterwards.
    delete _text;
    _text = new QLabel(_name, this);
    if (text_alignment) {
        _text->setAlignment(text_alignment);
    }
    layout->addWidget(_text, 1);
}

AudioTrack::AudioTrack(const QString& name, const std::optional<QPixmap>& icon, qint64 duration, qint64 offset,
                       QWidget* parent)
    : Track(name, icon, duration, offset, parent)
{
    _set_style_sheet();
    _setup_ui();
}

void AudioTrack::edit_channels()
{
    std::cout << "edit channels" << std::endl;
}

void AudioTrack::mute()
{
    std::cout << "mute track" << std::endl;
}

void AudioTrack::play()
{
    std::cout << "play track" << std::endl;
}

void AudioTrack::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(".track--AudioTrack { background: rgba(0, 255, 153, 0.3); "
                                 "color: rgba(204, 204, 204, 1); }"));
}

void AudioTrack::_setup_ui()
{
    // Every audio bar shows the same picture, whatever it was given.
    _lay_out(QPixmap(QString::fromLatin1(kAudioPicture)), Qt::AlignVCenter);
}

VideoTrack::VideoTrack(const QString& name, const std::optional<QPixmap>& icon, qint64 duration, qint64 offset,
                       QWidget* parent)
    : Track(name, icon, duration, offset, parent)
{
    _set_style_sheet();
    _setup_ui();
}

void VideoTrack::enable()
{
    setGraphicsEffect(nullptr);
}

void VideoTrack::disable()
{
    dim(this);
}

void VideoTrack::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(".track--VideoTrack { background: rgba(0, 124, 255, 0.3); height: 30px; }"));
}

void VideoTrack::_setup_ui()
{
    // Without a picture of its own a video bar shows the default video picture.
    QPixmap picture = _icon && !_icon->isNull() ? *_icon : QPixmap(QString::fromLatin1(kVideoPicture));
    utils::set_pixmap_rounded(picture, 2);
    // Kept so that icon() returns the picture on display, the default one included.
    _icon = picture;
    _lay_out(picture, {});
}

}  // namespace track

TrackLine::TrackLine(qint64 duration, const QList<TrackItemModel>& items, bool is_linear_mode, QWidget* parent)
    : QFrame(parent), _items(items), _duration(duration), _is_linear_mode(is_linear_mode)
{
    _setup_ui();
}

void TrackLine::_setup_ui()
{
    QString style = QStringLiteral(
        "QLabel { font-weight: 700; font-size: 12px; line-height: 24px; color: rgba(204, 204, 204, 1); }");
    if (!_is_linear_mode) {
        style += QStringLiteral(" TrackLine { background: rgba(255, 255, 255, 11); }");
    }
    setStyleSheet(style);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The furthest end reached so far. With a duration of 10000 and clips at 1000 for 3000 and at
    // 6000 for 2000, the stretches are 1000, 3000, 2000, 2000 and 2000, which add up to 10000.
    qint64 last_pos = 0;
    for (const TrackItemModel& item : _items) {
        if (item.offset > 0) {
            add_gap(layout, item.offset - last_pos, _is_linear_mode);
        }
        track::Track* bar = nullptr;
        if (item.type == MediaType::Audio) {
            bar = new track::AudioTrack(item.name, std::nullopt, item.duration, item.offset);
        } else {
            bar = new track::VideoTrack(item.name, item.icon, item.duration, item.offset);
        }
        layout->addWidget(bar, stretch_of(item.duration));
        // An overlapping record never pulls the running end back, so the trailing stretch
        // cannot reach past the timeline.
        last_pos = std::max(last_pos, item.offset + std::max<qint64>(item.duration, 0));
    }
    if (last_pos < _duration) {
        add_gap(layout, _duration - last_pos, _is_linear_mode);
    }
}

void TrackLine::add_gap(QBoxLayout* layout, qint64 stretch, bool is_linear_mode)
{
    if (!is_linear_mode) {
        layout->addStretch(stretch_of(stretch));
        return;
    }
    // Made without a parent; adding it to the row's layout gives it one.
    auto* box = new QFrame;
    box->setStyleSheet(QStringLiteral(
        "border-radius: 4px; height: 30px; background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, "
        "stop: 0 #383838, stop: 1 #292929);"));
    layout->addWidget(box, stretch_of(stretch));
}

void TrackLine::active()
{
    const int count = layout()->count();
    for (int i = 0; i < count; ++i) {
        // Blank stretches are spacer items without a widget, so they are skipped. Clearing the
        // effect also undoes a disable() made on a single video bar.
        if (QWidget* widget = layout()->itemAt(i)->widget()) {
            widget->setGraphicsEffect(nullptr);
        }
    }
}

void TrackLine::deactive()
{
    const int count = layout()->count();
    for (int i = 0; i < count; ++i) {
        if (QWidget* widget = layout()->itemAt(i)->widget()) {
            dim(widget);
        }
    }
}
