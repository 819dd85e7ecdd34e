#include "track/track_container.h"

TrackContainer::TrackContainer() : QWidget(nullptr) {}

void TrackContainer::set_overall_progress(double progress)
{
    _overall_progress = progress;
}
