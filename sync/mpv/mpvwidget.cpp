#include "mpv/mpvwidget.h"

#include <QMetaObject>


#include "mpv/mpv_core.h"
#include "mpv/mpv_node.h"

MpvWidget::MpvWidget(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    mpv = mpv::qt::create_core({{"terminal", "yes"}, {"quiet", "yes"}, {"video", "no"}, {"keep-open", "yes"}}, "auto");
    mpv_set_wakeup_callback(mpv, &MpvWidget::wakeup, this);
}

MpvWidget::~MpvWidget()
{
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    mpv_terminate_destroy(mpv);
    mpv = nullptr;
}

void MpvWidget::command(const QVariant& params)
{
    mpv::qt::run_command(mpv, params);
}

void MpvWidget::command_async(const QVariant& params)
{
    mpv::qt::run_command_async(mpv, params);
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
