// A Qt widget that owns one libmpv player core and draws its video through mpv's OpenGL render
// API into the widget's framebuffer.
//
// Threads: libmpv calls wakeup() and on_update() on threads of its own; both only post a call
// to the GUI thread (on_mpv_events, maybeUpdate, invoked by name). Everything else - draining
// events, signals, property replies, drawing - runs on the GUI thread, without locks. The
// destructor frees the render context on the GUI thread and hands the core to a thread of its
// own for its end (mpv_teardown.h), so that it never waits for the core without a limit.
#pragma once

#include <QHash>
#include <QMap>
#include <QOpenGLWidget>
#include <QString>
#include <QVariant>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <string>

#include "mpv/mpv_core.h"

class MpvVideoWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    // Throws std::runtime_error when the player core cannot be created or initialised.
    explicit MpvVideoWidget(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~MpvVideoWidget() override;

    void command(const QVariant& params);
    void command_async(const QVariant& params);
    void set_property(const QString& name, const QVariant& value);
    void set_property_async(const QString& name, const QVariant& value);
    // The value, or an mpv::qt::ErrorReturn holding libmpv's negative code.
    QVariant property(const QString& name);
    // libmpv's submission status; the reply is stored under request_id when it arrives.
    int get_property_async(const QString& name, quint64 request_id);
    // { "error", "value" } of the reply stored under request_id, removed; empty until it arrives.
    QMap<QString, QVariant> take_property_reply(quint64 request_id);

    QSize sizeHint() const override;

signals:
    void durationChanged(double value);
    void positionChanged(double value);
    void eofChanged(bool value);
    void fileLoaded();
    void playbackRestart();
    void videoReconfigured();
    void playbackError(qint64 playlist_entry_id, int error);

protected:
    void initializeGL() override;
    void paintGL() override;

private slots:
    void on_mpv_events();
    void maybeUpdate();

private:
    void handle_mpv_event(mpv_event* event);
    static void on_update(void* ctx);
    static void wakeup(void* ctx);
    static void* get_proc_address(void* ctx, const char* name);
    void note_loaded_file(const QVariant& params);

    mpv_handle* mpv = nullptr;
    mpv_render_context* mpv_gl = nullptr;
    QHash<quint64, QMap<QString, QVariant>> property_replies;
    std::string _core_name = mpv::qt::next_core_name("video");  // before the core: the log names it
    QString _last_file;
};
