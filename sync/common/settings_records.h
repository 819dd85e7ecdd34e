// The stored sync and application options, their one-line JSON files and the conversion to the
// engine's options record. The settings pages bear the same class names, hence namespace common.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

#include "common/enums.h"
#include "syncSetting.h"

// The engine's names that would clash with the program's own.
using SDKSyncSetting = ::SyncSetting;
using SDKSyncType = ::SyncType;
using SDKMXFImportAudioType = ::MXFImportAudioType;

namespace common {

// JSON objects keep their keys in insertion order: the files list them in a fixed order.
using Json = nlohmann::ordered_json;

// How exported synchronised clips are named.
enum class ExportNameRule : int {
    VideoName = 0,
    AudioName = 1,
    VideoNameAppendAudioName = 2,
    AudioNameAppendVideoName = 3,
};

template <>
struct enum_size<ExportNameRule> {
    static constexpr int value = 4;
    static constexpr const char* name = "ExportNameRule";
};

// Whose metadata an exported synchronised clip carries.
enum class ExportMetaDataRule : int {
    UseVideoDataOnly = 0,
    UseAudioDataOnly = 1,
    UseAudioButPreserveVideoReel = 2,
    MergeAudioVideo = 3,
    UseAudioForNonEcistentVideo = 4,
    UseVideoForNonEcistentAudio = 5,
};

template <>
struct enum_size<ExportMetaDataRule> {
    static constexpr int value = 6;
    static constexpr const char* name = "ExportMetaDataRule";
};

namespace Languages {
inline constexpr int Auto = 0;
inline constexpr int English = 1;
inline constexpr int SimplifiedChinese = 2;
inline constexpr int TraditionalChinese = 3;
}  // namespace Languages

// The text form of both settings files: one line, ", " and ": " separators, pure ASCII
// (\u escapes, surrogate pairs beyond the Basic Multilingual Plane), no final line break.
std::string json_line(const Json& value);

class SyncSettings {
public:
    SyncSettings() = default;

    bool audio_time_code_enabled() const { return _audio_time_code_enabled; }
    void set_audio_time_code_enable(bool value) { _audio_time_code_enabled = value; }
    bool shift_enabled() const { return _shift_enabled; }
    void set_shift_enabled(bool value) { _shift_enabled = value; }
    ExportNameRule name_rule() const { return _name_rule; }
    void set_name_rule(ExportNameRule value) { _name_rule = value; }
    bool add_suffix_enabled() const { return _add_suffix_enabled; }
    void set_add_suffix_enabled(bool value) { _add_suffix_enabled = value; }
    ExportMetaDataRule metadata_rule() const { return _metadata_rule; }
    void set_metadata_rule(ExportMetaDataRule value) { _metadata_rule = value; }
    QString prefix() const { return _prefix; }
    void set_prefix(const QString& value) { _prefix = value; }
    bool auto_set_groups_enabled() const { return _auto_set_groups_enabled; }
    void set_auto_set_groups_enabled(bool value) { _auto_set_groups_enabled = value; }
    bool linear_timeline_mode_enabled() const { return _linear_timeline_mode_enabled; }
    void set_linear_timeline_mode_enabled(bool value) { _linear_timeline_mode_enabled = value; }
    bool mute_audio_timecode_enabled() const { return _mute_audio_timecode_enabled; }
    void set_mute_audio_timecode_enabled(bool value) { _mute_audio_timecode_enabled = value; }
    MXFImportAudioType mxf_import_audio_type() const { return _mxf_import_audio_type; }
    void set_mxf_import_audio_type(MXFImportAudioType value) { _mxf_import_audio_type = value; }

    Json to_json() const;
    // Applies the keys in a fixed order; the first missing key, value of the wrong type or
    // number outside its enumeration throws, and the options applied before it stay applied.
    void from_json(const Json& json);
    // sync_type: 0-3, the numbers of the engine's SyncType.
    SDKSyncSetting to_sdk_settings(int sync_type, bool keep_camera_audio) const;

    friend bool operator==(const SyncSettings&, const SyncSettings&) = default;

private:
    bool _audio_time_code_enabled = true;
    bool _shift_enabled = true;
    ExportNameRule _name_rule = ExportNameRule::VideoName;
    bool _add_suffix_enabled = false;
    ExportMetaDataRule _metadata_rule = ExportMetaDataRule::UseVideoDataOnly;
    QString _prefix = QStringLiteral("Trk");
    bool _auto_set_groups_enabled = true;
    bool _linear_timeline_mode_enabled = false;
    bool _mute_audio_timecode_enabled = true;
    MXFImportAudioType _mxf_import_audio_type = MXFImportAudioType::All;
};

class AppSettings {
public:
    AppSettings() = default;

    // A LanguageManager::Language number.
    int language() const { return _language; }
    void set_language(int language) { _language = language; }

    Json to_json() const;
    // A missing or non-integer "language" throws and leaves the language as it was.
    void from_json(const Json& json);

private:
    int _language = 0;
};

// The user-experience plan: while it is off (the default) no usage or crash report leaves the
// program. Kept in privacy_settings.json, apart from the interface language.
class PrivacySettings {
public:
    bool user_experience_plan() const { return _user_experience_plan; }
    void set_user_experience_plan(bool enabled) { _user_experience_plan = enabled; }

    Json to_json() const;
    // A missing or non-boolean "userExperiencePlan" throws and leaves the plan as it was.
    void from_json(const Json& json);

private:
    bool _user_experience_plan = false;
};

// Two flags that are neither stored nor sent to the engine.
class SyncBehaviorSettings {
public:
    bool is_auto_set_groups() const { return _is_auto_set_groups; }
    void set_is_auto_set_groups(bool value) { _is_auto_set_groups = value; }
    bool is_linear_timeline_mode() const { return _is_linear_timeline_mode; }
    void set_is_linear_timeline_mode(bool value) { _is_linear_timeline_mode = value; }

private:
    bool _is_auto_set_groups = false;
    bool _is_linear_timeline_mode = false;
};

}  // namespace common
