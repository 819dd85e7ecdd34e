/*
 * Converts the option records to and from JSON and fills the engine's options record from the sync
 * options. Reading goes key by key through small checked readers, so a missing required key, a
 * wrong type or a number beyond int throws before the matching setter runs. json_line turns a
 * finished object into one line of text. No file is opened here: objects come in parsed and leave
 * as values or text.
 */
#include "common/settings_records.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace common {

namespace {

constexpr auto kIndent = -1;
constexpr auto kEnsureAscii = true;

// The returned reference points into json, so it is good only while the caller's object lives.
// Testing for an object first gives a list or a bare number a message of its own.
const Json& member(const Json& json, const char* key)
{
    if (!json.is_object()) {
        throw std::invalid_argument("settings are not a JSON object");
    }
    return json.at(key);  // names the key when it is missing
}

// get<bool> converts nothing: a stored 0 or 1 throws just as a string does.
bool flag(const Json& json, const char* key)
{
    return member(json, key).get<bool>();
}

// The type decides before the size: 1 passes, while 1.0, true and "1" are refused as not being
// integers.
int integer(const Json& json, const char* key)
{
    const Json& value = member(json, key);
    if (!value.is_number_integer()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not an integer");
    }
    // A number beyond int would wrap into another one, maybe a valid member: it fails as a
    // value of the wrong type does.
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    // Unsigned numbers are compared as unsigned: read as signed, 18446744073709551615 would become
    // -1 and pass the test. Without the range test 4294967296 would turn into 0.
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <= std::uint64_t(highest)
                          : value.get<std::int64_t>() >= lowest && value.get<std::int64_t>() <= highest;
    if (!fits) {
        throw std::invalid_argument(std::string("\"") + key + "\" is out of range: " + value.dump());
    }
    return value.get<int>();
}

}  // namespace

// The library's compact dump sets no blanks after its separators, so objects and lists are put
// together here by recursion and just the plain values are dumped. {"language":0} becomes
// {"language": 0}.
std::string json_line(const Json& value)
{
    if (value.is_object()) {
        std::string text = "{";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            text += first ? "" : ", ";
            // The key is dumped as a JSON string too, which gives it its quotes and escapes.
            text += Json(key).dump(kIndent, ' ', kEnsureAscii) + ": " + json_line(item);
            first = false;
        }
        return text + "}";
    }
    if (value.is_array()) {
        std::string text = "[";
        bool first = true;
        for (const Json& item : value) {
            text += (first ? "" : ", ") + json_line(item);
            first = false;
        }
        return text + "]";
    }
    return value.dump(kIndent, ' ', kEnsureAscii);
}

// The order of these assignments is the order of the keys in the text. Enumerations are stored as
// numbers, which from_json reads back with integer().
Json SyncSettings::to_json() const
{
    Json json = Json::object();
    json["audioTimeCodeEnabled"] = _audio_time_code_enabled;
    json["shiftEnabled"] = _shift_enabled;
    json["autoSetSyncGroupsEnabled"] = _auto_set_groups_enabled;
    json["linearTimelineModeEnabled"] = _linear_timeline_mode_enabled;
    json["exportNameRule"] = value(_name_rule);
    json["addSuffixEnabled"] = _add_suffix_enabled;
    json["exportMetadataRule"] = value(_metadata_rule);
    json["prefix"] = _prefix.toStdString();
    json["muteAudioTimeCodeEnabled"] = _mute_audio_timecode_enabled;
    json["mxfImportAudioType"] = value(_mxf_import_audio_type);
    return json;
}

void SyncSettings::from_json(const Json& json)
{
    set_audio_time_code_enable(flag(json, "audioTimeCodeEnabled"));
    set_shift_enabled(flag(json, "shiftEnabled"));
    set_auto_set_groups_enabled(flag(json, "autoSetSyncGroupsEnabled"));
    set_linear_timeline_mode_enabled(flag(json, "linearTimelineModeEnabled"));
    set_name_rule(from_value<ExportNameRule>(integer(json, "exportNameRule")));
    set_add_suffix_enabled(flag(json, "addSuffixEnabled"));
    set_metadata_rule(from_value<ExportMetaDataRule>(integer(json, "exportMetadataRule")));
    set_prefix(QString::fromStdString(member(json, "prefix").get<std::string>()));
    set_mute_audio_timecode_enabled(flag(json, "muteAudioTimeCodeEnabled"));
    // This key may be absent, and the option then keeps its present value. If it is there, a wrong
    // type or an unknown number throws as for the others.
    if (json.contains("mxfImportAudioType")) {
        set_mxf_import_audio_type(
            from_value<MXFImportAudioType>(integer(json, "mxfImportAudioType")));
    }
}

SDKSyncSetting SyncSettings::to_sdk_settings(int sync_type, bool keep_camera_audio) const
{
    // Tested before the cast, which would turn 4 into an SDKSyncType without a member and report
    // nothing.
    if (sync_type < 0 || sync_type > 3) {
        throw std::invalid_argument("SyncType has no member " + std::to_string(sync_type));
    }
    SDKSyncSetting settings;
    settings.syncType = static_cast<SDKSyncType>(sync_type);
    settings.autoSetGroup = auto_set_groups_enabled();
    settings.isLinearTimeMode = linear_timeline_mode_enabled();
    settings.keepCameraAudio = keep_camera_audio;
    // Enumerations cross over by number, so the members here and in the engine must keep the same
    // numbering.
    settings.syncedClipsNameMode = static_cast<SyncedClipsNameMode>(value(name_rule()));
    settings.addSyncInfoSuffix = add_suffix_enabled();
    settings.syncedClipsMatadataMode =
        static_cast<SyncedClipsMatadataMode>(value(metadata_rule()));
    settings.unnamedTrackSubrolePrefix = prefix().toStdString();
    settings.mxfImportAudioType = static_cast<SDKMXFImportAudioType>(value(mxf_import_audio_type()));
    settings.autoReadAudioTC = audio_time_code_enabled();
    settings.autoMuteAudioTCChannel = mute_audio_timecode_enabled();
    return settings;
}

Json AppSettings::to_json() const
{
    Json json = Json::object();
    json["language"] = _language;
    return json;
}

void AppSettings::from_json(const Json& json)
{
    _language = integer(json, "language");
}

Json PrivacySettings::to_json() const
{
    Json json = Json::object();
    json["userExperiencePlan"] = _user_experience_plan;
    return json;
}

void PrivacySettings::from_json(const Json& json)
{
    _user_experience_plan = flag(json, "userExperiencePlan");
}

}  // namespace common
