// The right-hand column of the track view: the track lines stacked from the top, and the
// playhead that a left press or drag moves. Only the mouse makes the list emit; positions
// written from playback move the playhead silently.
#pragma once

#include <QFrame>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

#include "components/track.h"

class QVBoxLayout;

// Where the playhead stands in one file: on one of its clips (inside) and at which fraction of
// the whole file, or (false, -1) when no clip of the file lies under it.
struct FileProgress {
    bool inside = false;
    double fraction = -1;

    bool operator==(const FileProgress&) const = default;
};

// Source path -> FileProgress, in the order the files first appear on the lines.
class FilesProgress {
public:
    using Entry = QPair<QString, FileProgress>;

    const FileProgress* find(const QString& path) const;
    // Adds the entry unless the path has one.
    void add(const QString& path, const FileProgress& progress);
    // Adds or replaces the path's entry.
    void set(const QString& path, const FileProgress& progress);

    const QList<Entry>& entries() const { return _entries; }
    qsizetype size() const { return _entries.size(); }

private:
    QList<Entry> _entries;
};

Q_DECLARE_METATYPE(FilesProgress)

// The playhead: a head of fixed height over a 1 px line as tall as the list.
class Pointer : public QWidget
{
    Q_OBJECT

public:
    explicit Pointer(int width, QWidget* parent = nullptr);

    void set_activate(bool a);
    bool activate() const { return _activate; }
    int origin_width() const { return _width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The image at that path scaled to size, made once per path, size and pixel ratio.
    QImage _scaled(const char* path, QSize size);

    int _width = 0;
    QWidget* _parent = nullptr;
    bool _activate = false;
    struct Cached {
        const char* path = nullptr;
        QSize size;
        QImage image;
    };
    QList<Cached> _cache;
};

class TracksListWidget : public QFrame
{
    Q_OBJECT

public:
    // parent: the widget the size rule measures (the track scroll area).
    TracksListWidget(QWidget* parent, qint64 duration, bool is_linear_mode);

    TrackLine* add_line(const QList<TrackItemModel>& line);
    TrackLine* add_row(const QList<TrackItemModel>& items, bool is_linear_mode);
    void remove_line(TrackLine* line) { (void)line; }
    void clear();
    void update_size();
    void set_scale(double scale);
    double scale() const { return _scale; }
    void set_duration(qint64 duration);
    void set_is_linear_mode(bool b) { _is_linear_mode = b; }
    bool is_linear_mode() const { return _is_linear_mode; }

    double offset() const { return _offset; }
    // Throws std::invalid_argument for a negative offset. Emits nothing.
    void set_offset(double offset);
    qint64 duration() const { return _duration; }

    FilesProgress get_files_progress() const;

    // The drawn lines' records, one list per add_line, in call order.
    QList<QList<TrackItemModel>> lines;
    bool clicking = false;

    Pointer* pointer() const { return _pointer; }
    QVBoxLayout* frame_layout() const { return _frame_layout; }
    // The playhead widget's x for the current offset, width and enabled state.
    int pointer_x() const;

signals:
    // files progress, offset / duration
    void offset_changed(const FilesProgress& files_progress, double overall_progress);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* a0) override;
    void changeEvent(QEvent* event) override;

private:
    // Moves the playhead to the offset; Qt repaints only the strips it leaves and enters.
    void _place_pointer();
    // offset / duration, 0 while the timeline has no length.
    double _fraction() const;
    double _offset_at(double x) const;

    QWidget* _parent = nullptr;
    QVBoxLayout* _frame_layout = nullptr;
    qint64 _duration = 1;
    bool _is_linear_mode = false;
    double _scale = 1;
    double _offset = 0;
    Pointer* _pointer = nullptr;
};
