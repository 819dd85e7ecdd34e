/*
 * Checks how the settings records turn into JSON and back, how they fill the engine's settings
 * structure, and which numbers their enumerations accept. The two fixtures are opposites: one is
 * the written line with all ten options at their defaults, the other a JSON object with each of
 * them changed. Reading goes through the options in the order of that line and throws at the first
 * bad one, so a failed read leaves the object half changed; the tests pin down where it stops.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "common/settings_records.h"

using common::AppSettings;
using common::ExportMetaDataRule;
using common::ExportNameRule;
using common::Json;
using common::SyncSettings;

namespace {

// Compared as text, so the order of the keys and the space after each colon and comma are part of
// what is checked.
const std::string kDefaultSyncLine =
    R"({"audioTimeCodeEnabled": true, "shiftEnabled": true, "autoSetSyncGroupsEnabled": true, )"
    R"("linearTimelineModeEnabled": false, "exportNameRule": 0, "addSuffixEnabled": false, )"
    R"("exportMetadataRule": 0, "prefix": "Trk", "muteAudioTimeCodeEnabled": true, )"
    R"("mxfImportAudioType": 0})";

// Every option away from its default, so that a partial read shows which steps ran.
Json changed_options()
{
    // The three numbers are valid members: name rule 3 and metadata rule 5 are the last ones
    // before the refused 4 and 6.
    return Json::parse(
        R"({"audioTimeCodeEnabled": false, "shiftEnabled": false, "autoSetSyncGroupsEnabled": false,
            "linearTimelineModeEnabled": true, "exportNameRule": 3, "addSuffixEnabled": true,
            "exportMetadataRule": 5, "prefix": "Cam", "muteAudioTimeCodeEnabled": false,
            "mxfImportAudioType": 2})");
}

}  // namespace

TEST(SettingsRecords, DefaultsWriteTheFileLineByteForByte)
{
    EXPECT_EQ(common::json_line(SyncSettings().to_json()), kDefaultSyncLine);
    EXPECT_EQ(common::json_line(AppSettings().to_json()), R"({"language": 0})");
}

TEST(SettingsRecords, RoundTripKeepsEveryOptionAndEscapesNonAscii)
{
    SyncSettings settings;
    settings.from_json(changed_options());
    // The emoji lies beyond 16 bits, so JSON needs a surrogate pair for it: U+1F600 minus 0x10000
    // is 0xF600, whose upper ten bits 0x3D give d83d and lower ten bits 0x200 give de00.
    settings.set_prefix(QStringLiteral("Trk—ü😀"));
    const std::string line = common::json_line(settings.to_json());

    EXPECT_NE(line.find(R"("prefix": "Trk\u2014\u00fc\ud83d\ude00")"), std::string::npos) << line;
    for (const char c : line) {
        // Without the cast, bytes from 0x80 up are negative where char is signed, and the check
        // would pass for them.
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << line;
    }
    SyncSettings read_back;
    read_back.from_json(Json::parse(line));
    EXPECT_EQ(read_back, settings);
    EXPECT_EQ(read_back.prefix(), QStringLiteral("Trk—ü😀"));
    // Writing the reread settings gives the same line, so a load and save does not alter the file.
    EXPECT_EQ(common::json_line(read_back.to_json()), line);
}

TEST(SettingsRecords, ReadingStopsAtTheFirstBadKeyAndKeepsWhatWentBefore)
{
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
        const char* error;  // part of the error's text; nullptr when the read succeeds
        int applied;        // options taken from the file, in reading order
    };
    // The Audio type is the one option that may be missing: the read succeeds with 9 applied and
    // the default stays, while a missing prefix stops it after 7. In the large numbers the low 32
    // bits look harmless: 2^32 + 5 cut to an int would be 5, a valid metadata rule.
    const Case cases[] = {
        {"complete", [](Json&) {}, nullptr, 10},
        {"no mxf type", [](Json& j) { j.erase("mxfImportAudioType"); }, nullptr, 9},
        {"extra key", [](Json& j) { j["color"] = "red"; }, nullptr, 10},
        {"no prefix", [](Json& j) { j.erase("prefix"); }, "prefix", 7},
        {"name rule 7", [](Json& j) { j["exportNameRule"] = 7; }, "ExportNameRule", 4},
        {"name rule 4", [](Json& j) { j["exportNameRule"] = 4; }, "ExportNameRule", 4},
        {"metadata rule 6", [](Json& j) { j["exportMetadataRule"] = 6; }, "ExportMetaDataRule", 6},
        {"mxf type -1", [](Json& j) { j["mxfImportAudioType"] = -1; }, "MXFImportAudioType", 9},
        // Numbers beyond int fail at their step instead of wrapping to 0 or to another member.
        {"name rule 2^32", [](Json& j) { j["exportNameRule"] = 4294967296ULL; }, "exportNameRule", 4},
        {"name rule -2^32", [](Json& j) { j["exportNameRule"] = -4294967296LL; }, "exportNameRule", 4},
        {"metadata rule 2^32 + 5", [](Json& j) { j["exportMetadataRule"] = 4294967301ULL; }, "exportMetadataRule", 6},
        {"mxf type 2^64 - 1", [](Json& j) { j["mxfImportAudioType"] = 18446744073709551615ULL; }, "mxfImportAudioType", 9},
        {"flag as text", [](Json& j) { j["shiftEnabled"] = "yes"; }, "boolean", 1},
        {"not an object", [](Json& j) { j = Json::array(); }, "object", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, as spoil changes it in place.
        Json json = changed_options();
        c.spoil(json);
        SyncSettings settings;
        if (c.error) {
            try {
                settings.from_json(json);
                ADD_FAILURE() << "no error";
            } catch (const std::exception& error) {
                // The search is case-sensitive and so tells two refusals apart: a number that fits
                // an int but is no member names the enumeration, as in ExportNameRule, while one
                // too large for an int names the key, exportNameRule.
                EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            }
        } else {
            EXPECT_NO_THROW(settings.from_json(json));
        }
        const SyncSettings defaults;
        // One entry per option in reading order, true when the value differs from the default and
        // so came from the file.
        const bool from_file[] = {
            !settings.audio_time_code_enabled(),
            !settings.shift_enabled(),
            !settings.auto_set_groups_enabled(),
            settings.linear_timeline_mode_enabled(),
            settings.name_rule() == ExportNameRule::AudioNameAppendVideoName,
            settings.add_suffix_enabled(),
            settings.metadata_rule() == ExportMetaDataRule::UseVideoForNonEcistentAudio,
            settings.prefix() == QStringLiteral("Cam"),
            !settings.mute_audio_timecode_enabled(),
            settings.mxf_import_audio_type() == common::MXFImportAudioType::OneToFour,
        };
        for (int step = 0; step < 10; ++step) {
            // With 4 applied, options 1 to 4 must hold the file's values and 5 to 10 their
            // defaults: nothing is undone after an error and nothing later is read.
            EXPECT_EQ(from_file[step], step < c.applied) << "option " << step + 1;
        }
    }
}

TEST(SettingsRecords, AppSettingsNeedTheLanguageKey)
{
    AppSettings settings;
    settings.from_json(Json::parse(R"({"language": 2, "other": 1})"));
    EXPECT_EQ(settings.language(), 2);
    // 4294967297 is 2^32 + 1, which would become 1, an ordinary language number, if it were cut to
    // 32 bits.
    for (const char* spoiled : {"{}", R"({"language": 4294967297})"}) {
        try {
            settings.from_json(Json::parse(spoiled));
            ADD_FAILURE() << "no error for " << spoiled;
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("language"), std::string::npos) << error.what();
        }
        // The object is reused on purpose: after each failed read it still holds the 2 from the
        // good one.
        EXPECT_EQ(settings.language(), 2) << spoiled;
    }
}

TEST(SettingsRecords, EngineOptionsCarryEveryFieldByNumber)
{
    SDKSyncSetting expected;
    expected.syncType = SDKSyncType::TC_Ubits;
    expected.autoSetGroup = true;
    expected.isLinearTimeMode = false;
    expected.keepCameraAudio = true;
    expected.syncedClipsNameMode = SyncedClipsNameMode::Video;
    expected.addSyncInfoSuffix = false;
    expected.syncedClipsMatadataMode = SyncedClipsMatadataMode::Video_only;
    expected.unnamedTrackSubrolePrefix = "Trk";
    expected.mxfImportAudioType = SDKMXFImportAudioType::All;
    expected.autoReadAudioTC = true;
    expected.autoMuteAudioTCChannel = true;
    SyncSettings settings;
    // The sync type is no stored option but the first argument: 2 gives TC_Ubits here, and further
    // down 3 gives TC_Soundroll and 4 is refused.
    EXPECT_EQ(settings.to_sdk_settings(2, true), expected);

    settings.set_shift_enabled(false);  // stored only, never sent
    EXPECT_EQ(settings.to_sdk_settings(2, true), expected);

    settings.set_name_rule(common::from_value<ExportNameRule>(1));
    settings.set_metadata_rule(common::from_value<ExportMetaDataRule>(5));
    settings.set_mxf_import_audio_type(common::MXFImportAudioType::OneToTwo);
    settings.set_prefix(QStringLiteral("Trk—ü"));
    SDKSyncSetting sdk = settings.to_sdk_settings(3, false);
    EXPECT_EQ(sdk.syncType, SDKSyncType::TC_Soundroll);
    EXPECT_EQ(sdk.syncedClipsNameMode, SyncedClipsNameMode::Audio);
    EXPECT_EQ(sdk.syncedClipsMatadataMode, SyncedClipsMatadataMode::Video_nonAudio);
    EXPECT_EQ(sdk.mxfImportAudioType, SDKMXFImportAudioType::OneTwo);
    // The engine gets the prefix as raw UTF-8, not with JSON's escapes: the dash takes three
    // bytes, E2 80 94, and the ü two, C3 BC.
    EXPECT_EQ(sdk.unnamedTrackSubrolePrefix, "Trk\xE2\x80\x94\xC3\xBC");
    settings.set_metadata_rule(ExportMetaDataRule::MergeAudioVideo);
    EXPECT_EQ(settings.to_sdk_settings(0, false).syncedClipsMatadataMode,
              SyncedClipsMatadataMode::Audio_Video);
    EXPECT_THROW(settings.to_sdk_settings(4, false), std::invalid_argument);
}

TEST(SettingsRecords, EnumerationsConvertOnlyTheirOwnNumbers)
{
    EXPECT_EQ(common::from_value<ExportMetaDataRule>(5), ExportMetaDataRule::UseVideoForNonEcistentAudio);
    EXPECT_EQ(common::value(ExportNameRule::AudioNameAppendVideoName), 3);
    // Both ends are guarded: 4 and 6 lie one past the last members, 3 and 5, and -1 lies below the
    // first.
    EXPECT_THROW(common::from_value<ExportNameRule>(4), std::invalid_argument);
    EXPECT_THROW(common::from_value<ExportMetaDataRule>(6), std::invalid_argument);
    EXPECT_THROW(common::from_value<common::MXFImportAudioType>(-1), std::invalid_argument);
    EXPECT_EQ(QString::fromLatin1(common::Env::Prod), QStringLiteral("prod"));
    // The maker's service knows these three device numbers and no other.
    EXPECT_EQ((std::array{common::Machine::Windows, common::Machine::MacOSArm, common::Machine::MacOSx86}),
              (std::array{6, 7, 8}));
}
