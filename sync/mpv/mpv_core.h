// What the two widgets share: making a player core and the operations on it. Each widget owns
// its core and calls these from the GUI thread only.
#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

#include <mpv/client.h>

namespace mpv::qt {

using PropertyReply = QMap<QString, QVariant>;

// Creates and initialises a core with the options (in order, statuses ignored), sets "hwdec"
// and observes duration, time-pos and eof-reached. Throws std::runtime_error on failure.
mpv_handle* create_core(std::initializer_list<std::pair<const char*, const char*>> options, const char* hwdec);

void run_command(mpv_handle* core, const QVariant& params);
void run_command_async(mpv_handle* core, const QVariant& params);
void write_property_async(mpv_handle* core, const QString& name, const QVariant& value);
QVariant read_property(mpv_handle* core, const QString& name);
int read_property_async(mpv_handle* core, const QString& name, quint64 request_id);

// Stores a GET_PROPERTY_REPLY event's { "error", "value" } under its reply id.
void store_property_reply(const mpv_event* event, QHash<quint64, PropertyReply>& replies);
PropertyReply take_reply(QHash<quint64, PropertyReply>& replies, quint64 request_id);

}  // namespace mpv::qt
