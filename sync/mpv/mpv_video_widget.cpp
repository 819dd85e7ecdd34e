#include "mpv/mpv_video_widget.h"

#include <QMetaObject>
#include <QOpenGLContext>

#include <stdexcept>
#include <utility>

#include "mpv/mpv_core.h"
#include "mpv/mpv_node.h"
#include "mpv/mpv_teardown.h"

MpvVideoWidget::MpvVideoWidget(QWidget* parent, Qt::WindowFlags f) : QOpenGLWidget(parent, f)
{
    // A frame is handed over when it is due: with a lead (mpv's default 50 ms), drawing it would
    // block the GUI thread in paintGL until its display time, and time-pos would name the
    // frame still waiting there instead of the one on screen.
    mpv = mpv::qt::create_core({{"terminal", "yes"},
                                {"quiet", "yes"},
                                {"vo", "libmpv"},
                                {"keep-open", "yes"},
                                {"video-timing-offset", "0"}},
                               "auto-safe", _core_name);
    mpv_set_wakeup_callback(mpv, &MpvVideoWidget::wakeup, this);
}

MpvVideoWidget::~MpvVideoWidget()
{
    // The core counts as ending from here: freeing the render context waits for the core to
    // take its video output down (see mpv_teardown.h for libmpv's rules followed here).
    const auto ticket = mpv::qt::announce_core_end(mpv::qt::describe_core(_core_name, _last_file));
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    if (mpv_gl != nullptr) {
        // The render context goes before the core it belongs to, with its GL context current.
        makeCurrent();
        mpv_render_context_set_update_callback(mpv_gl, nullptr, nullptr);
        mpv_render_context_free(mpv_gl);
        mpv_gl = nullptr;
        doneCurrent();
    }
    mpv_handle* core = std::exchange(mpv, nullptr);
    mpv::qt::end_core(ticket, core);
}

void MpvVideoWidget::command(const QVariant& params)
{
    note_loaded_file(params);
    mpv::qt::run_command(mpv, params);
}

void MpvVideoWidget::command_async(const QVariant& params)
{
    note_loaded_file(params);
    mpv::qt::run_command_async(mpv, params);
}

void MpvVideoWidget::note_loaded_file(const QVariant& params)
{
    if (const QString file = mpv::qt::loaded_file(params); !file.isEmpty())
        _last_file = file;
}

void MpvVideoWidget::set_property(const QString& name, const QVariant& value)
{
    mpv::qt::set_property(mpv, name, value);
}

void MpvVideoWidget::set_property_async(const QString& name, const QVariant& value)
{
    mpv::qt::write_property_async(mpv, name, value);
}

QVariant MpvVideoWidget::property(const QString& name)
{
    return mpv::qt::read_property(mpv, name);
}

int MpvVideoWidget::get_property_async(const QString& name, quint64 request_id)
{
    return mpv::qt::read_property_async(mpv, name, request_id);
}

QMap<QString, QVariant> MpvVideoWidget::take_property_reply(quint64 request_id)
{
    return mpv::qt::take_reply(property_replies, request_id);
}

QSize MpvVideoWidget::sizeHint() const
{
    return {480, 270};
}

void* MpvVideoWidget::get_proc_address(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(context->getProcAddress(QByteArray(name)));
}

void MpvVideoWidget::initializeGL()
{
    mpv_opengl_init_params gl_init{&MpvVideoWidget::get_proc_address, nullptr};
    char api_type[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[]{{MPV_RENDER_PARAM_API_TYPE, api_type},
                              {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl_init},
                              {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&mpv_gl, mpv, params) < 0) {
        mpv_gl = nullptr;
        throw std::runtime_error("failed to initialize mpv GL context");
    }
    mpv_render_context_set_update_callback(mpv_gl, &MpvVideoWidget::on_update, this);
}

void MpvVideoWidget::paintGL()
{
    if (mpv_gl == nullptr) {
        return;
    }
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * devicePixelRatioF()),
                       static_cast<int>(height() * devicePixelRatioF()), 0};
    int flip_y = 1;
    mpv_render_param params[]{{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                              {MPV_RENDER_PARAM_FLIP_Y, &flip_y},
                              {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(mpv_gl, params);
}

// libmpv's render thread: only post to the widget's thread.
void MpvVideoWidget::on_update(void* ctx)
{
    QMetaObject::invokeMethod(static_cast<MpvVideoWidget*>(ctx), "maybeUpdate", Qt::AutoConnection);
}

void MpvVideoWidget::maybeUpdate()
{
    // A minimised window gets no paint events, yet mpv waits for its frame to be drawn.
    if (window()->isMinimized()) {
        makeCurrent();
        paintGL();
        context()->swapBuffers(context()->surface());
        doneCurrent();
    } else {
        update();
    }
}

// libmpv's event thread: never touch libmpv here.
void MpvVideoWidget::wakeup(void* ctx)
{
    QMetaObject::invokeMethod(static_cast<MpvVideoWidget*>(ctx), "on_mpv_events", Qt::QueuedConnection);
}

void MpvVideoWidget::on_mpv_events()
{
    while (mpv != nullptr) {
        mpv_event* event = mpv_wait_event(mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        handle_mpv_event(event);
    }
}

void MpvVideoWidget::handle_mpv_event(mpv_event* event)
{
    if (event->event_id == MPV_EVENT_VIDEO_RECONFIG)
        emit videoReconfigured();
    else
        mpv::qt::emit_player_event(*this, event, property_replies);
}
