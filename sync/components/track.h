// One row of the track view and what it is made of: the clip record (all times in whole
// milliseconds), the audio and video clip bars, and the line that lays the bars out in
// proportion to time.
//
// The clip bars share their names with the engine's stream records (the global AudioTrack and
// VideoTrack), so they live in the namespace `track`; style sheets select them as
// `.track--AudioTrack` and `.track--VideoTrack`.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>

#include <optional>

class QBoxLayout;
class QLabel;

enum class MediaType : int {
    Audio = 0,
    Video = 1,
};

// One placed segment of one file on one line.
struct TrackItemModel {
    TrackItemModel(QString name, qint64 duration, qint64 offset, MediaType type, QString file_path,
                   std::optional<QPixmap> icon = std::nullopt, const QString& segment_id = QString(),
                   qint64 source_in = 0, std::optional<qint64> source_duration = std::nullopt);

    QString name;
    qint64 duration = 0;  // on the timeline
    qint64 offset = 0;    // start on the timeline
    MediaType type = MediaType::Audio;
    QString file_path;
    std::optional<QPixmap> icon;
    QString segment_id;        // the file path when none was given
    qint64 source_in = 0;      // where in its file the clip starts
    qint64 source_duration = 0;  // the whole file; the clip's duration when none was given
};

namespace track {

// A tinted clip bar: picture at the left, then the name, both dropped as the bar narrows.
class Track : public QFrame
{
    Q_OBJECT

public:
    Track(const QString& name, const std::optional<QPixmap>& icon, qint64 duration, qint64 offset,
          QWidget* parent = nullptr);

    QString name() const { return _name; }
    void set_name(const QString& name) { _name = name; }
    std::optional<QPixmap> icon() const { return _icon; }
    void set_icon(const std::optional<QPixmap>& icon) { _icon = icon; }
    qint64 duration() const { return _duration; }
    void set_duration(qint64 duration) { _duration = duration; }
    qint64 offset() const { return _offset; }
    // Throws std::out_of_range below 0.
    void set_offset(qint64 offset);
    int number() const { return _number; }
    // Throws std::out_of_range below 1.
    void set_number(int number);

    virtual void setup_ui() {}

    QLabel* image_label() const { return _image; }
    QLabel* text_label() const { return _text; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void _size_changed(int width);
    void _elidedText(int width);
    // The shared layout: picture, 5 px, name.
    void _lay_out(const QPixmap& picture, Qt::Alignment text_alignment);

    QString _name;
    std::optional<QPixmap> _icon;
    qint64 _duration = 0;
    qint64 _offset = 0;
    int _number = 1;
    QLabel* _image = nullptr;
    QLabel* _text = nullptr;
};

class AudioTrack : public Track
{
    Q_OBJECT

public:
    AudioTrack(const QString& name, const std::optional<QPixmap>& icon, qint64 duration, qint64 offset,
               QWidget* parent = nullptr);

    void edit_channels();
    void mute();
    void play();

private:
    void _set_style_sheet();
    void _setup_ui();
};

class VideoTrack : public Track
{
    Q_OBJECT

public:
    VideoTrack(const QString& name, const std::optional<QPixmap>& icon, qint64 duration, qint64 offset,
               QWidget* parent = nullptr);

    void enable();
    void disable();

private:
    void _set_style_sheet();
    void _setup_ui();
};

}  // namespace track

// One row of the timeline: a clip bar per record with the stretches before, between and after
// them, every width proportional to milliseconds of a timeline of `duration`.
class TrackLine : public QFrame
{
    Q_OBJECT

public:
    TrackLine(qint64 duration, const QList<TrackItemModel>& items, bool is_linear_mode, QWidget* parent = nullptr);

    // Full opacity again for every bar and gap box.
    void active();
    // Every bar and gap box at 0.3.
    void deactive();

    void add_gap(QBoxLayout* layout, qint64 stretch, bool is_linear_mode);

    const QList<TrackItemModel>& items() const { return _items; }
    qint64 duration() const { return _duration; }
    bool is_linear_mode() const { return _is_linear_mode; }

private:
    void _setup_ui();

    QList<TrackItemModel> _items;
    qint64 _duration = 0;
    bool _is_linear_mode = false;
};
