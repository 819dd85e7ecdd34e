/*
 * Makes libmpv cores and carries commands and property reads and writes to them, converting
 * QVariant values to node trees and back. create_core takes a core from start_core and adds hwdec,
 * the observed properties and the log; hold_terminal keeps the bare started core. An asynchronous
 * read has two halves: read_property_async sends a request id, and the reply event with that id
 * goes through store_property_reply into the caller's hash, where take_reply collects it.
 */
#include "mpv/mpv_core.h"

#include <QByteArray>

#include <QFileInfo>

#include <atomic>
#include <stdexcept>

#include "mpv/mpv_node.h"
#include "mpv/mpv_teardown.h"

namespace mpv::qt {

namespace {

// A started core with the embedded options and then options. Throws std::runtime_error when it
// cannot be made or started.
mpv_handle* start_core(std::initializer_list<std::pair<const char*, const char*>> options)
{
    mpv_handle* core = mpv_create();
    if (core == nullptr) {
        throw std::runtime_error("could not create mpv context");
    }
    for (const auto& [option, value] : embedded_options) {
        mpv_set_option_string(core, option, value);
    }
    // Set after the embedded options, so the caller's value for the same option wins; both must
    // precede mpv_initialize, which acts on options such as config.
    for (const auto& [option, value] : options) {
        mpv_set_option_string(core, option, value);
    }
    if (mpv_initialize(core) < 0) {
        destroy_core(core);  // it may have taken the terminal, and its end resets the signals
        throw std::runtime_error("could not initialize mpv context");
    }
    return core;
}

}  // namespace

mpv_handle* create_core(std::initializer_list<std::pair<const char*, const char*>> options, const char* hwdec,
                        const std::string& name)
{
    mpv_handle* core = start_core(options);
    set_property(core, QStringLiteral("hwdec"), QString::fromLatin1(hwdec));
    // The formats must match what emit_player_event compares: a time-pos change that is not a
    // double gives no signal.
    mpv_observe_property(core, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(core, 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(core, 0, "eof-reached", MPV_FORMAT_FLAG);
    attach_core_log(core, name);
    return core;
}

bool hold_terminal()
{
    // Never destroyed: its end would reset the signals' handling. Nothing plays on it.
    static mpv_handle* const holder = []() -> mpv_handle* {
        // Caught inside the initialiser, so a failed start is stored as null and stays the answer;
        // an escaping exception would leave the static unset and the next call would try again.
        try {
            return start_core({{"terminal", "yes"}, {"quiet", "yes"}, {"video", "no"}, {"audio", "no"},
                               {"vo", "null"}, {"ao", "null"}});
        } catch (const std::runtime_error&) {
            return nullptr;
        }
    }();
    return holder != nullptr;
}

std::string next_core_name(const char* kind)
{
    // One counter serves all kinds: "video" and then "audio" give "video core 1" and "audio core
    // 2".
    static std::atomic<int> made{0};
    return std::string(kind) + " core " + std::to_string(++made);
}

std::string describe_core(const std::string& name, const QString& last_file)
{
    if (last_file.isEmpty())
        return name;
    return name + " (" + QFileInfo(last_file).fileName().toStdString() + ")";
}

QString loaded_file(const QVariant& params)
{
    const QVariantList list = params.toList();
    if (list.size() < 2 || list.first().toString() != QLatin1String("loadfile"))
        return {};
    return list.at(1).toString();
}

void run_command(mpv_handle* core, const QVariant& params)
{
    node_builder node(params);
    mpv_node result{};
    if (mpv_command_node(core, node.node(), &result) >= 0) {
        mpv_free_node_contents(&result);
    }
}

void run_command_async(mpv_handle* core, const QVariant& params)
{
    node_builder node(params);
    mpv_command_node_async(core, 0, node.node());
}

void write_property_async(mpv_handle* core, const QString& name, const QVariant& value)
{
    node_builder node(value);
    mpv_set_property_async(core, 0, name.toUtf8().constData(), MPV_FORMAT_NODE, node.node());
}

QVariant read_property(mpv_handle* core, const QString& name)
{
    mpv_node node{};
    const int status = mpv_get_property(core, name.toUtf8().constData(), MPV_FORMAT_NODE, &node);
    // ErrorReturn keeps a failed read apart from an empty value: status -10 comes back as
    // ErrorReturn{-10}, not as an invalid QVariant.
    if (status < 0) {
        return QVariant::fromValue(ErrorReturn{status});
    }
    QVariant value = node_to_variant(&node);
    mpv_free_node_contents(&node);
    return value;
}

int read_property_async(mpv_handle* core, const QString& name, quint64 request_id)
{
    return mpv_get_property_async(core, request_id, name.toUtf8().constData(), MPV_FORMAT_NODE);
}

void store_property_reply(const mpv_event* event, QHash<quint64, PropertyReply>& replies)
{
    // Stays invalid when the read failed. The event's data lasts only until the next
    // mpv_wait_event on the handle, so the value is copied out now.
    QVariant value;
    const auto* property = static_cast<const mpv_event_property*>(event->data);
    if (event->error >= 0 && property != nullptr && property->format == MPV_FORMAT_NODE && property->data != nullptr) {
        value = node_to_variant(static_cast<const mpv_node*>(property->data));
    }
    replies.insert(event->reply_userdata,
                   PropertyReply{{QStringLiteral("error"), QVariant(event->error)}, {QStringLiteral("value"), value}});
}

PropertyReply take_reply(QHash<quint64, PropertyReply>& replies, quint64 request_id)
{
    // Removes the reply as it hands it over: a second call with the same id, or one made before
    // the reply came, gets an empty map.
    return replies.take(request_id);
}

}  // namespace mpv::qt
