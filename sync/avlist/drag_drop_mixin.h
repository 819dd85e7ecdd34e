// Shared drop behaviour of the media panel and its views: any drag that carries URLs is taken,
// and a drop becomes the set of local paths it names, dropped folders walked. Each drop target
// calls these from its own handlers and emits its own `dropped` signal.
#pragma once

#include <QStringList>

#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QObject;

namespace drag_drop {

// Accepts a drag with URLs, ignores any other.
void drag_enter(QDragEnterEvent* event);

// The distinct paths of a drop: local file URLs only; a folder (or a link to one) given
// directly is walked, every other path is kept as given, existing or not.
QStringList collect_paths(const QMimeData* mime);

// Collects the paths, accepts the event, then calls emit_dropped with them one event-loop
// turn later, never while the drop handler runs; nothing is called once receiver is gone.
void drop(QObject* receiver, QDropEvent* event, std::function<void(const QStringList&)> emit_dropped);

}  // namespace drag_drop

// Declares the signal and handlers of a drop target; the class defines no other drag handlers.
#define VELMORA_DRAG_DROP_HANDLERS                                                          \
protected:                                                                                  \
    void dragEnterEvent(QDragEnterEvent* event) override { drag_drop::drag_enter(event); }  \
    void dropEvent(QDropEvent* event) override                                              \
    {                                                                                       \
        drag_drop::drop(this, event, [this](const QStringList& paths) { emit dropped(paths); }); \
    }
