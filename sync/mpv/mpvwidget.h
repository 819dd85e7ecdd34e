// A plain widget that owns one libmpv player core for sound only: the operations and signals
// of MpvVideoWidget without drawing. Same thread rules: libmpv's wakeup only posts
// on_mpv_events to the GUI thread, and the destructor hands the core to a thread of its own
// for its end (mpv_teardown.h).
#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <mpv/client.h>

#include <string>

#include "mpv/mpv_core.h"

class MpvWidget : public QWidget
{
    Q_OBJECT

public:
    // Throws std::runtime_error when the player core cannot be created or initialised.
    explicit MpvWidget(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~MpvWidget() override;

    void command(const QVariant& params);
    void command_async(const QVariant& params);
    void set_property(const QString& name, const QVariant& value);
    void set_property_async(const QString& name, const QVariant& value);
    QVariant property(const QString& name);
    int get_property_async(const QString& name, quint64 request_id);
    QMap<QString, QVariant> take_property_reply(quint64 request_id);

signals:
    void durationChanged(double value);
    void positionChanged(double value);
    void eofChanged(bool value);
    void fileLoaded();
    void playbackRestart();
    void playbackError(qint64 playlist_entry_id, int error);

private slots:
    void on_mpv_events();

private:
    void handle_mpv_event(mpv_event* event);
    static void wakeup(void* ctx);
    void note_loaded_file(const QVariant& params);

    mpv_handle* mpv = nullptr;
    QHash<quint64, QMap<QString, QVariant>> property_replies;
    std::string _core_name = mpv::qt::next_core_name("audio");  // before the core: the log names it
    QString _last_file;
};
