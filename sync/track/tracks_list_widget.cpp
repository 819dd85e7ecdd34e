/*
 * Stacks the track rows, keeps the playhead's time offset and converts between that offset, its
 * pixel position and the fraction within each file. The offset in milliseconds is the state that
 * counts: the pointer's x is derived from it, the duration and the width whenever one of them
 * changes. Mouse presses and drags set the offset and emit the progress of the files on the lines,
 * while set_offset moves the pointer without a signal. The records in lines feed both the height
 * calculation and the progress lookup, so they have to match the rows on screen.
 */
#include "track/tracks_list_widget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

#include "track/track_units.h"

namespace {

constexpr int kPointerWidth = 10;
constexpr int kHeadHeight = 12;
// Used only to compute the list's height; no row is given this height here, so it must agree with
// what a TrackLine really takes up.
constexpr int kLineHeight = 30;
constexpr int kLineSpacing = 5;
constexpr int kTopMargin = 10;

const char* const kActiveHead = ":/images/track_frame_play_head.png";
const char* const kActiveLine = ":/images/track_frame_play_line.png";
const char* const kInactiveHead = ":/images/track_frame_defaut_head.png";
const char* const kInactiveLine = ":/images/track_frame_defaut_line.png";

// Runs during static initialisation, so FilesProgress can pass through queued connections before
// any list exists.
const int registered = qRegisterMetaType<FilesProgress>();

}  // namespace

// The returned pointer refers into the list and may dangle after the next add or set.
const FileProgress* FilesProgress::find(const QString& path) const
{
    for (const Entry& entry : _entries) {
        if (entry.first == path) {
            return &entry.second;
        }
    }
    return nullptr;
}

void FilesProgress::add(const QString& path, const FileProgress& progress)
{
    if (!find(path)) {
        _entries.append({path, progress});
    }
}

void FilesProgress::set(const QString& path, const FileProgress& progress)
{
    for (Entry& entry : _entries) {
        if (entry.first == path) {
            entry.second = progress;
            return;
        }
    }
    _entries.append({path, progress});
}

Pointer::Pointer(int width, QWidget* parent) : QWidget(parent), _width(width), _parent(parent)
{
    (void)registered;
    set_activate(false);
}

// Stores the state without asking for a repaint; a caller that needs the other images at once must
// call update itself.
void Pointer::set_activate(bool a)
{
    _activate = a;
}

QImage Pointer::_scaled(const char* path, QSize size)
{
    for (const Cached& cached : _cache) {
        // Paths are compared by address, which works because callers pass the constants above. The
        // size is in device pixels, so a changed pixel ratio leads to a new entry.
        if (cached.path == path && cached.size == size) {
            return cached.image;
        }
    }
    QImage image(QString::fromLatin1(path));
    image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Heights follow the list: keep only the newest few sizes.
    if (_cache.size() >= 8) {
        _cache.removeFirst();
    }
    _cache.append({path, size, image});
    return _cache.last().image;
}

void Pointer::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setPen(Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF head(0, 0, _width, kHeadHeight);
    const double half = _width / 2.0;
    // Uses the list's height; whatever reaches below this widget is clipped.
    const int parent_height = _parent ? _parent->rect().height() : height();
    // The 1 px line covers column `half` exactly: a rectangle from half - 0.5 would be rounded
    // by the device position, and at the list's left edge (x -5) it would fall off the list.
    const QRectF line(std::floor(half), half + 0.5, 1, parent_height);
    const double ratio = devicePixelRatioF();
    // Scales to device pixels so that the images stay sharp: at a ratio of 1.5 the 10 by 12 head
    // becomes 15 by 18, and the line's width of 1.5 rounds to 2.
    auto device_size = [ratio](const QRectF& rect) {
        return QSize(static_cast<int>(track_units::round_even(rect.width() * ratio)),
                     static_cast<int>(track_units::round_even(rect.height() * ratio)));
    };
    const QImage head_image = _scaled(_activate ? kActiveHead : kInactiveHead, device_size(head));
    const QImage line_image = _scaled(_activate ? kActiveLine : kInactiveLine, device_size(line));
    painter.drawImage(head, head_image);
    painter.drawImage(line, line_image);
}

// parent must not be null, since update_size measures it. _parent stays the widget passed in, even
// after a scroll area moves the list into its viewport.
TracksListWidget::TracksListWidget(QWidget* parent, qint64 duration, bool is_linear_mode)
    : QFrame(parent), _parent(parent), _duration(duration), _is_linear_mode(is_linear_mode)
{
    setStyleSheet(QStringLiteral("TracksListWidget { background: transparent; border: none; }"));
    _frame_layout = new QVBoxLayout(this);
    _frame_layout->setContentsMargins(0, kTopMargin, 0, 0);
    _frame_layout->setSpacing(kLineSpacing);
    _frame_layout->setAlignment(Qt::AlignTop);
    // The pointer is a child but not in the layout, so clear leaves it in place.
    _pointer = new Pointer(kPointerWidth, this);
    _pointer->raise();
    update_size();
}

TrackLine* TracksListWidget::add_line(const QList<TrackItemModel>& line)
{
    // Recorded first, so that update_size already counts the new line.
    lines.append(line);
    update_size();
    return add_row(line, _is_linear_mode);
}

// Adds only the widget. A row added directly has no record in lines and counts neither for the
// height nor for progress.
TrackLine* TracksListWidget::add_row(const QList<TrackItemModel>& items, bool is_linear_mode)
{
    auto* line = new TrackLine(_duration, items, is_linear_mode, this);
    _frame_layout->addWidget(line);
    // Puts the row beneath its siblings so that the playhead stays visible on top.
    line->lower();
    return line;
}

void TracksListWidget::clear()
{
    for (int i = _frame_layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = _frame_layout->takeAt(i);
        if (QWidget* widget = item->widget()) {
            // Out of sight at once: the deletion itself waits for the event loop.
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the layout item does not delete its widget, which is why that is handled
        // separately above.
        delete item;
    }
    lines.clear();
}

// Three lines need 3 * 30 + 2 * 5 + 10 = 110 pixels. With no lines the sum is 5, and the parent's
// inner height takes over as the minimum. Only the width follows the scale: 800 at 1.5 gives 1200.
void TracksListWidget::update_size()
{
    const qsizetype count = lines.size();
    const QMargins margins = _frame_layout->contentsMargins();
    const int h = static_cast<int>(count) * kLineHeight + static_cast<int>(count - 1) * kLineSpacing + margins.top() +
                  margins.bottom();
    const QMargins outer = _parent->contentsMargins();
    const int min_height = _parent->height() - outer.top() - outer.bottom();
    const int width = static_cast<int>(track_units::round_even(_parent->width() * _scale));
    resize(width, h >= min_height ? h : min_height);
}

void TracksListWidget::set_scale(double scale)
{
    _scale = scale;
    update_size();
}

// The offset keeps its milliseconds, so the pointer's x has to be worked out again.
void TracksListWidget::set_duration(qint64 duration)
{
    _duration = duration;
    _place_pointer();
}

void TracksListWidget::set_offset(double offset)
{
    // Checked before the assignment, so a refused value leaves the offset and the pointer
    // untouched.
    if (offset < 0) {
        throw std::invalid_argument("offset can not be negative");
    }
    _offset = offset;
    _place_pointer();
}

double TracksListWidget::_fraction() const
{
    return _duration > 0 ? _offset / static_cast<double>(_duration) : 0.0;
}

// Shifts by half the pointer's width so that its centre marks the time: 15000 of 60000 at width
// 1000 gives 250 - 5 = 245. A disabled list shows the pointer at the start, -5, but keeps its
// offset.
int TracksListWidget::pointer_x() const
{
    const int half = _pointer->origin_width() / 2;
    double x = -half;
    if (isEnabled() && _duration > 0) {
        x = width() * _offset / static_cast<double>(_duration) - half;
        if (x < -half) {
            x = -half;
        }
    }
    return static_cast<int>(track_units::round_even(x));
}

// Can be called from paintEvent without causing endless repaints, because Qt ignores a resize or
// move to the same geometry.
void TracksListWidget::_place_pointer()
{
    _pointer->set_activate(isEnabled());
    _pointer->resize(_pointer->origin_width(), height());
    _pointer->move(pointer_x(), 0);
}

void TracksListWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    _place_pointer();
}

void TracksListWidget::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        _place_pointer();
        // Needed because the pointer may keep its place while its images change with the enabled
        // state.
        _pointer->update();
    }
}

FilesProgress TracksListWidget::get_files_progress() const
{
    const double o = _offset;
    FilesProgress files_progress;
    for (const QList<TrackItemModel>& line : lines) {
        for (const TrackItemModel& item : line) {
            // Uses add, so a clip away from the playhead never overwrites a hit from another clip
            // of the same file, whichever comes first. The end is exclusive.
            if (o < item.offset || o >= item.offset + item.duration) {
                files_progress.add(item.file_path, {false, -1});
                continue;
            }
            const double local = o - item.offset;
            // A file of no length has no fraction to give: it stands at its start.
            const double fraction =
                item.source_duration > 0 ? (item.source_in + local) / static_cast<double>(item.source_duration) : 0.0;
            // Replaces an earlier miss. For offset 12000, a clip at 10000 with source in 2000 and
            // source length 10000 gives (2000 + 2000) / 10000 = 0.4. If several clips of one file
            // lie under the playhead, the last one counts.
            files_progress.set(item.file_path, {true, fraction});
        }
    }
    return files_progress;
}

double TracksListWidget::_offset_at(double x) const
{
    // A timeline of no length, or a list of no width, keeps the playhead at its start.
    if (_duration <= 0 || width() <= 0) {
        return 0.0;
    }
    // The inverse of pointer_x without the half-width shift: x 250 of 1000 on a 60000 timeline
    // gives 15000.
    return x * static_cast<double>(_duration) / width();
}

void TracksListWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        return;
    }
    const double x = e->position().x();
    // Starts the drag; mouseMoveEvent moves the playhead only while this is set.
    clicking = true;
    _offset = _offset_at(x);
    _place_pointer();
    emit offset_changed(get_files_progress(), _fraction());
}

void TracksListWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!clicking) {
        QFrame::mouseMoveEvent(e);
        return;
    }
    // Qt keeps sending moves to the pressed widget when the mouse leaves it, so x is held within 0
    // and the width and the offset within 0 and the duration.
    double x = e->position().x();
    if (x <= 0) {
        x = 0;
    } else if (x >= width()) {
        x = width();
    }
    _offset = _offset_at(x);
    emit offset_changed(get_files_progress(), _fraction());
    _place_pointer();
}

void TracksListWidget::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing another button does not end the drag.
    if (e->button() == Qt::LeftButton) {
        clicking = false;
    }
}

void TracksListWidget::resizeEvent(QResizeEvent* a0)
{
    QFrame::resizeEvent(a0);
    // The pointer's x depends on the width and its height on the list's, so a zoom moves it while
    // the offset stays the same.
    _place_pointer();
}
