// What the two widgets share: making a player core and the operations on it. Each widget owns
// its core and calls these from the GUI thread only.
#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include <mpv/client.h>

namespace mpv::qt {

using PropertyReply = QMap<QString, QVariant>;

// Creates and initialises a core with the options (in order, statuses ignored), sets "hwdec"
// and observes duration, time-pos and eof-reached. Throws std::runtime_error on failure.
// Every core loads none of mpv's bundled scripts and no user configuration (embedded_options
// first): they do nothing for this program and would add clients that the core's end waits
// for. name is how the log calls the core.
mpv_handle* create_core(std::initializer_list<std::pair<const char*, const char*>> options, const char* hwdec,
                        const std::string& name);

// load-scripts covers the scripts folders only: each bundled script has an option of its own
// (the last three exist only in later mpv releases; an older mpv refuses them, which changes
// nothing).
inline constexpr std::pair<const char*, const char*> embedded_options[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"load-select", "no"},
    {"load-commands", "no"},
    {"load-positioning", "no"}};

// Makes the terminal's owner a core of its own that lives as long as the process. mpv gives the
// terminal, and with it SIGINT, SIGQUIT and SIGTERM's reset at the end, to the first core made
// with "terminal" = "yes"; once this one holds it, no player core's end touches the signals'
// handling. Call it before any player core is made; later calls do nothing. False when its core
// could not start (then set_after_core_end's listener is the only mend).
bool hold_terminal();

// "<kind> core <n>", n counting the cores made in this process from 1.
std::string next_core_name(const char* kind);

// The core's name for the log, with the file it was last told to load.
std::string describe_core(const std::string& name, const QString& last_file);

// The file of a loadfile command, or an empty string for any other command.
QString loaded_file(const QVariant& params);

void run_command(mpv_handle* core, const QVariant& params);
void run_command_async(mpv_handle* core, const QVariant& params);
void write_property_async(mpv_handle* core, const QString& name, const QVariant& value);
QVariant read_property(mpv_handle* core, const QString& name);
int read_property_async(mpv_handle* core, const QString& name, quint64 request_id);

// Stores a GET_PROPERTY_REPLY event's { "error", "value" } under its reply id.
void store_property_reply(const mpv_event* event, QHash<quint64, PropertyReply>& replies);
PropertyReply take_reply(QHash<quint64, PropertyReply>& replies, quint64 request_id);

// Turns the events every player widget reports into that widget's signals (property replies are
// stored); false for an event the widget must handle itself or ignore.
template <class Widget>
bool emit_player_event(Widget& widget, const mpv_event* event, QHash<quint64, PropertyReply>& replies)
{
    switch (event->event_id) {
    case MPV_EVENT_GET_PROPERTY_REPLY:
        store_property_reply(event, replies);
        return true;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        if (end != nullptr && end->reason == MPV_END_FILE_REASON_ERROR)
            emit widget.playbackError(end->playlist_entry_id, end->error);
        return true;
    }
    case MPV_EVENT_FILE_LOADED:
        emit widget.fileLoaded();
        return true;
    case MPV_EVENT_PLAYBACK_RESTART:
        emit widget.playbackRestart();
        return true;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event->data);
        if (property->format == MPV_FORMAT_DOUBLE && std::strcmp(property->name, "time-pos") == 0)
            emit widget.positionChanged(*static_cast<const double*>(property->data));
        else if (property->format == MPV_FORMAT_DOUBLE && std::strcmp(property->name, "duration") == 0)
            emit widget.durationChanged(*static_cast<const double*>(property->data));
        else if (property->format == MPV_FORMAT_FLAG && std::strcmp(property->name, "eof-reached") == 0)
            emit widget.eofChanged(*static_cast<const int*>(property->data) != 0);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace mpv::qt
