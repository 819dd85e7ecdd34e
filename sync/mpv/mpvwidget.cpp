/*
 * Runs a libmpv core for sound and turns its events into Qt signals. libmpv's wakeup() queues
 * on_mpv_events(), which drains the event queue and hands each event, with the property_replies
 * table, to the shared event code; take_property_reply() later fetches a reply from that table.
 * Commands and property calls go straight to the helpers in mpv::qt, and load commands also leave
 * their path in _last_file for the description used when the core ends.
 */
#include "mpv/mpvwidget.h"

#include <QMetaObject>

#include <utility>

#include "mpv/mpv_core.h"
#include "mpv/mpv_node.h"
#include "mpv/mpv_teardown.h"

MpvWidget::MpvWidget(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    // With "keep-open" mpv stays on the last file at its end instead of unloading it; "video" off
    // leaves the picture of a video file undecoded.
    mpv = mpv::qt::create_core({{"terminal", "yes"}, {"quiet", "yes"}, {"video", "no"}, {"keep-open", "yes"}}, "auto",
                               _core_name);
    mpv_set_wakeup_callback(mpv, &MpvWidget::wakeup, this);
}

MpvWidget::~MpvWidget()
{
    // Cleared first: no wakeup runs once this returns. Then the core ends on a thread of its
    // own (mpv_teardown.h), and this widget never touches the handle again.
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    mpv_handle* core = std::exchange(mpv, nullptr);
    mpv::qt::end_core(mpv::qt::announce_core_end(mpv::qt::describe_core(_core_name, _last_file)), core);
}

void MpvWidget::command(const QVariant& params)
{
    note_loaded_file(params);
    mpv::qt::run_command(mpv, params);
}

void MpvWidget::command_async(const QVariant& params)
{
    note_loaded_file(params);
    mpv::qt::run_command_async(mpv, params);
}

void MpvWidget::note_loaded_file(const QVariant& params)
{
    // An empty result keeps the earlier path, so a command that names no file does not erase it.
    if (const QString file = mpv::qt::loaded_file(params); !file.isEmpty())
        _last_file = file;
}

void MpvWidget::set_property(const QString& name, const QVariant& value)
{
    mpv::qt::set_property(mpv, name, value);
}

void MpvWidget::set_property_async(const QString& name, const QVariant& value)
{
    mpv::qt::write_property_async(mpv, name, value);
}

QVariant MpvWidget::property(const QString& name)
{
    return mpv::qt::read_property(mpv, name);
}

int MpvWidget::get_property_async(const QString& name, quint64 request_id)
{
    return mpv::qt::read_property_async(mpv, name, request_id);
}

QMap<QString, QVariant> MpvWidget::take_property_reply(quint64 request_id)
{
    return mpv::qt::take_reply(property_replies, request_id);
}

// libmpv's event thread: never touch libmpv here.
void MpvWidget::wakeup(void* ctx)
{
    QMetaObject::invokeMethod(static_cast<MpvWidget*>(ctx), "on_mpv_events", Qt::QueuedConnection);
}

void MpvWidget::on_mpv_events()
{
    while (mpv != nullptr) {
        // Timeout 0 never blocks the GUI thread. The queue must be drained to MPV_EVENT_NONE,
        // because one wakeup can stand for several events. The event is valid only until the next
        // mpv_wait_event() call.
        mpv_event* event = mpv_wait_event(mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        handle_mpv_event(event);
    }
}

void MpvWidget::handle_mpv_event(mpv_event* event)
{
    mpv::qt::emit_player_event(*this, event, property_replies);
}
