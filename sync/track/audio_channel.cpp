/*
 * Turns channel objects into a volume popup and carries slider moves back to them. The popup
 * window holds one view, which splits the channel list into columns, and each column builds one
 * row per channel. A slider move goes from the row to Channel::set_volume, which stores the value
 * and announces it through volume_changed. All levels share the same raw Channel pointers without
 * owning them, so the channels must outlive the popup. Position is worked out anew each time the
 * popup is shown, and the arrow each time it is painted, both from where the target widget then
 * is.
 */
#include "track/audio_channel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <iostream>

#include "components/line.h"
#include "components/slider.h"

namespace {

constexpr int kNumberMinimumWidth = 38;
constexpr int kNameMaximumWidth = 38;
constexpr int kColumnMaximumHeight = 758;
constexpr int kBottomGap = 10;
constexpr int kViewVerticalMargin = 30;

// Halves towards minus infinity, where plain integer division goes towards zero: 5 gives 2, and -5
// gives -((5 + 1) / 2) = -3 instead of -2.
int floor_half(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

// Has no QObject parent, so nothing here deletes it. The three owner lists are parallel, which is
// why each initial owner gets its own copy of the track index and muted flag.
Channel::Channel(int number, int volume, const QString& name, const QStringList& owners, int id, int track_id,
                 bool muted)
    : QObject(nullptr),
      _number(number),
      _volume(volume),
      _name(name),
      _owners(owners),
      _muted(muted),
      _id(id),
      _track_id(track_id)
{
    for (qsizetype i = 0; i < owners.size(); ++i) {
        _owner_tracks.append(track_id);
        _owner_muted.append(muted);
    }
}

void Channel::set_volume(int volume)
{
    std::cout << "volume change" << std::endl;
    // Stored before the signal goes out, so that a slot reading volume() already sees the new
    // value.
    _volume = volume;
    emit volume_changed(this, volume);
}

void Channel::append_owner(const QString& path)
{
    append_owner(path, _track_id, _muted);
}

// Appends to all three lists together. owner_track_id(i) and owner_muted(i) use the index of the
// path in owners(), so a list left out here would give later owners the wrong track or run past
// its end.
void Channel::append_owner(const QString& path, int track_id, bool muted)
{
    _owners.append(path);
    _owner_tracks.append(track_id);
    _owner_muted.append(muted);
}

ChannelWidget::ChannelWidget(Channel* item) : QWidget(nullptr), _item(item)
{
    _setup_ui();
}

void ChannelWidget::_setup_ui()
{
    setStyleSheet(QStringLiteral(
        "QLabel { color: rgba(204, 204, 204, 1); font-size: 14px; font-weight: 500; line-height: 18px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(10);
    const QString number = QStringLiteral("CH%1").arg(_item->number());
    auto* number_label = new QLabel(number);
    number_label->setMinimumWidth(kNumberMinimumWidth);
    number_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(number_label);
    // A muted channel's row ends here without a slider, so slider() stays null for it and callers
    // must check.
    if (_item->muted()) {
        auto* muted = new QLabel(QStringLiteral("AudioTC(muted)"));
        muted->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(muted, 1);
        return;
    }
    _slider = new Slider(0);
    _slider->setOrientation(Qt::Horizontal);
    // The range is set before the value because setValue clamps to the range in force. A channel
    // volume above 100 shows as 100, while the channel keeps its own number until the slider
    // moves.
    _slider->setMinimum(0);
    _slider->setMaximum(100);
    _slider->setValue(_item->volume());
    // Gives the slider a name for accessibility tools: channel 3 named "L" becomes "CH3 L", and an
    // unnamed one just "CH3".
    _slider->setAccessibleName(_item->name().isEmpty() ? number : number + QLatin1Char(' ') + _item->name());
    // Connected only now: building the row writes nothing to the channel.
    connect(_slider, &QSlider::valueChanged, this, &ChannelWidget::on_slider_changed);
    layout->addWidget(_slider, 1);
    auto* name = new QLabel(_item->name());
    name->setAlignment(Qt::AlignCenter);
    name->setMaximumWidth(kNameMaximumWidth);
    layout->addWidget(name);
}

void ChannelWidget::on_slider_changed()
{
    _item->set_volume(_slider->value());
}

ChannelsColumn::ChannelsColumn(const QList<Channel*>& items) : QWidget(nullptr), _items(items)
{
    _setup_ui();
}

void ChannelsColumn::_setup_ui()
{
    setMaximumHeight(kColumnMaximumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(10);
    for (Channel* item : _items) {
        layout->addWidget(new ChannelWidget(item));
    }
}

ChannelsView::ChannelsView(const QList<Channel*>& items, QWidget* parent, QWidget* target)
    : QWidget(parent), _items(items), _target(target)
{
    _setup_ui();
}

void ChannelsView::_setup_ui()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, kViewVerticalMargin, 0, kViewVerticalMargin);
    layout->setSpacing(0);
    const qsizetype n = _items.size();
    if (n == 0) {
        return;
    }
    // Rounds up to whole columns: 60 channels give (60 + 24) / 25 = 3, holding 25, 25 and 10 rows,
    // since mid() stops at the end of the list.
    const qsizetype count = (n + _max_row_count - 1) / _max_row_count;
    for (qsizetype i = 0; i < count; ++i) {
        layout->addWidget(new ChannelsColumn(_items.mid(i * _max_row_count, _max_row_count)));
        // Dividers stand only between columns, so three columns get two and a single column none.
        if (i + 1 < count) {
            layout->addWidget(new VerticalLine);
        }
    }
}

void ChannelsView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(38, 38, 38, 204));
    painter.setPen(Qt::transparent);
    const int w = width();
    const int h = height();
    const QPointF target_point(_target->width(), _target->height() / 2.0);
    // Goes through global coordinates because the target lives in another window. The arrow
    // therefore still points at the target when the bubble was pushed up to fit the screen.
    const QPointF tip = mapFromGlobal(_target->mapToGlobal(target_point));
    QPainterPath path;
    // The arrow is 10 px wide and its base meets the bubble's left edge at x = 10 when the tip
    // lies at x = 0, which is where placement puts it.
    path.addPolygon(QPolygonF({tip, QPointF(tip.x() + 10, tip.y() - 7), QPointF(tip.x() + 10, tip.y() + 7)}));
    path.addRoundedRect(QRectF(10, 1, w - 9, h - 2), 8, 8);
    painter.drawPath(path.simplified());
}

ChannelsWidget::ChannelsWidget(const QList<Channel*>& items, QWidget* target, QWidget* parent)
    : QWidget(parent), _items(items), _target(target)
{
    // Lets what lies behind show around the arrow and the rounded corners, which the view leaves
    // unpainted.
    setAttribute(Qt::WA_TranslucentBackground);
    // Makes this a window of its own although it has a parent, which still owns it. As a Qt::Popup
    // it closes on a click outside.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    _setup_ui();
}

void ChannelsWidget::_setup_ui()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _view = new ChannelsView(_items, parentWidget(), _target);
    layout->addWidget(_view);
}

// With a target at y 900, 30 px high, and a view of 300 px, y starts at 900 - 150 + 15 = 765. It
// ends at 1065, which fits a screen of 1080 but not a window ending at 1000, so y becomes 1000 -
// 300 - 10 = 690. The window check comes second and works on the y the screen check left.
QPoint ChannelsWidget::placement(const QRect& target, const QRect& screen, const QRect& window, int view_height,
                                 const QMargins& margins)
{
    const int x = target.x() + target.width() - margins.left();
    int y = target.y() - floor_half(view_height) + floor_half(target.height()) - margins.top();
    const int screen_bottom = screen.y() + screen.height();
    if (y + view_height > screen_bottom) {
        y = screen_bottom - view_height - kBottomGap;
    }
    const int window_bottom = window.y() + window.height();
    if (y + view_height > window_bottom) {
        y = window_bottom - view_height - kBottomGap;
    }
    return {x, y};
}

void ChannelsWidget::showEvent(QShowEvent* event)
{
    (void)event;
    const QPoint pos = _target->mapToGlobal(QPoint(_target->width(), 0));
    // Rebuilds the target's global rectangle from its top right corner, the point also used below
    // to choose the screen.
    const QRect target(pos - QPoint(_target->width(), 0), _target->size());
    QWidget* window = _target->window();
    const QRect window_rect(window->mapToGlobal(QPoint(0, 0)), window->size());
    // Off every screen, the popup keeps to the screen of the window that holds its target.
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen) {
        screen = window->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // With no screen at all, the window's rectangle stands in for it, and both bottom checks then
    // use the same limit.
    const QRect screen_rect = screen ? screen->geometry() : window_rect;
    move(placement(target, screen_rect, window_rect, _view->sizeHint().height(), layout()->contentsMargins()));
}
