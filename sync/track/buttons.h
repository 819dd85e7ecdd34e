// The header at the left of each track line: "A n" (channel volumes), "M" and "S" for an audio
// line; "V n" (solo) and the eye (show/hide) for a video line. Every click leaves as a signal
// with the line's source paths and the new state.
#pragma once

#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

class Button;
class Channel;
class ChannelsWidget;
class ToggleButton;
class TrackLine;

class AudioButtons : public QWidget
{
    Q_OBJECT

public:
    AudioButtons(const QString& name, const QList<Channel*>& channels, const QStringList& sources);

    Button* name_button = nullptr;
    ToggleButton* mute_button = nullptr;

    ToggleButton* play_button() const { return _play_btn; }
    ChannelsWidget* channels_widget() const { return _channels_widget; }
    const QList<Channel*>& channels() const { return _channels; }
    const QStringList& sources() const { return _sources; }

public slots:
    void show_channels();
    void mute();
    void solo();

signals:
    void solo_clicked(const QStringList& sources, bool checked);
    void mute_clicked(const QStringList& sources, bool checked);

private:
    QString _name;
    QList<Channel*> _channels;
    QStringList _sources;
    ToggleButton* _play_btn = nullptr;
    ChannelsWidget* _channels_widget = nullptr;
};

class VideoButtons : public QWidget
{
    Q_OBJECT

public:
    VideoButtons(int number, TrackLine* track_line, const QStringList& sources);

    ToggleButton* name_button = nullptr;
    ToggleButton* btn = nullptr;

    void set_visible(bool v) { _visible = v; }
    bool is_line_visible() const { return _visible; }
    void set_number(int n);
    int number() const { return _number; }
    const QStringList& sources() const { return _sources; }
    TrackLine* track_line() const { return _track_line; }

    QSize sizeHint() const override { return {120, 30}; }

public slots:
    void hide_video();
    void on_solo();

signals:
    void visible_changed(const QStringList& sources, bool visible);
    void play_clicked(const QStringList& sources, bool checked);

private:
    bool _visible = true;
    int _number = 0;
    TrackLine* _track_line = nullptr;
    QStringList _sources;
};
