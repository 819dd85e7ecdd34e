// The channels of an audio line: the model of one channel shared by the files of the line that
// have it, its row in the volume popup, the columns of rows, and the popup itself.
#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class Slider;

// One audio channel of an audio line. Each owner file keeps the index of its own audio track
// that plays on the line and whether this channel is its muted timecode channel, so that a
// volume change reaches each file where that file plays it.
class Channel : public QObject
{
    Q_OBJECT

public:
    Channel(int number, int volume, const QString& name, const QStringList& owners, int id, int track_id,
            bool muted = false);

    int number() const { return _number; }
    QString name() const { return _name; }
    int volume() const { return _volume; }
    int volumne() const { return _volume; }
    // Prints "volume change", stores the volume and emits volume_changed, every time.
    void set_volume(int volume);

    bool muted() const { return _muted; }
    const QStringList& owners() const { return _owners; }
    int id() const { return _id; }
    int track_id() const { return _track_id; }

    // The creator's track and muted flag unless the owner's own are given.
    void append_owner(const QString& path);
    void append_owner(const QString& path, int track_id, bool muted);
    // The owner at index i: its audio track index and whether the channel is its muted timecode.
    int owner_track_id(qsizetype i) const { return _owner_tracks.at(i); }
    bool owner_muted(qsizetype i) const { return _owner_muted.at(i); }

signals:
    void volume_changed(Channel* channel, int volume);

private:
    int _number = 0;
    int _volume = 0;
    QString _name;
    QStringList _owners;
    QList<int> _owner_tracks;
    QList<bool> _owner_muted;
    bool _muted = false;
    int _id = 0;
    int _track_id = 0;
};

// One row of the popup: the channel's number, then its volume slider and name, or
// "AudioTC(muted)" for a muted timecode channel.
class ChannelWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChannelWidget(Channel* item);

    Slider* slider() const { return _slider; }

public slots:
    void on_slider_changed();

private:
    void _setup_ui();

    Channel* _item = nullptr;
    Slider* _slider = nullptr;
};

// The rows of a run of channels, top-aligned.
class ChannelsColumn : public QWidget
{
    Q_OBJECT

public:
    explicit ChannelsColumn(const QList<Channel*>& items);

private:
    void _setup_ui();

    QList<Channel*> _items;
};

// The popup's content: columns of at most 25 rows side by side on a translucent bubble whose
// arrow points at the middle of the target's right edge.
class ChannelsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int _max_row_count = 25;

    ChannelsView(const QList<Channel*>& items, QWidget* parent, QWidget* target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _setup_ui();

    QList<Channel*> _items;
    QWidget* _target = nullptr;
};

// The frameless popup window beside the target (an audio line's name button).
class ChannelsWidget : public QWidget
{
    Q_OBJECT

public:
    ChannelsWidget(const QList<Channel*>& items, QWidget* target, QWidget* parent);

    ChannelsView* view() const { return _view; }

    // Where the popup goes, in global coordinates: its left edge on the target's right edge, its
    // middle level with the target's, pulled up to end 10 px above the bottom of the screen
    // (its geometry, wherever it lies on the desktop) and then of the window.
    static QPoint placement(const QRect& target, const QRect& screen, const QRect& window, int view_height,
                            const QMargins& margins);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _setup_ui();

    QList<Channel*> _items;
    QWidget* _target = nullptr;
    ChannelsView* _view = nullptr;
};
