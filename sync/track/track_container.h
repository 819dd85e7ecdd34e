// The track panel below the player. So far it keeps only the playhead's position; the tracks
// and their buttons come with the panel itself.
#pragma once

#include <QWidget>

class TrackContainer : public QWidget
{
    Q_OBJECT

public:
    TrackContainer();

    double overall_progress() const { return _overall_progress; }

public slots:
    // progress: a fraction 0..1 of the timeline.
    void set_overall_progress(double progress);

signals:
    void overall_progress_changed(double progress);

private:
    double _overall_progress = 0;
};
