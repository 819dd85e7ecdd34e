// Running the FCPXML writer on hand-made sync results and reading its files back with an
// independent parse.
#pragma once

#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "FcpXML/fcpxmlmaker.h"
#include "common/timecodeMath.h"
#include "support/testSupport.h"
#include "syncRecords.h"

namespace fcpxml_test {

struct ExportOptions {
    int version = 2;
    float fps = 25;
    int width = 1920;
    int height = 1080;
    int audioRate = 48000;
    bool isDF = false;
    bool includeSyncedClips = true;
};

// Writes info to path as the engine does; returns save's result. Writer exceptions pass.
inline bool writeExport(const SyncInfo& info, const std::string& path, const ExportOptions& options = {}) {
    FcpXMLMaker maker(static_cast<FcpXMLVersion>(options.version));
    const bool linear = info.syncSetting.isLinearTimeMode;
    maker.writeResource(info, "Day", options.width, options.height, options.fps, linear, options.isDF, false);
    maker.writeLibrary(info, "Day", options.fps, options.audioRate, linear,
                       info.syncSetting.syncType != SyncType::TC || linear, options.includeSyncedClips);
    return maker.save(path);
}

inline sync_timecode::Time timeOf(pugi::xml_node node, const char* name) {
    const std::string text = node.attribute(name).value();
    if (text.empty()) return {};
    const auto slash = text.find('/');
    return sync_timecode::Time(std::stoll(text.substr(0, slash)), std::stoll(text.substr(slash + 1)));
}

inline std::string refOf(pugi::xml_node node) {
    std::string ref = node.attribute("ref").value();
    if (ref.empty()) ref = node.child("video").attribute("ref").value();
    if (ref.empty()) ref = node.child("audio").attribute("ref").value();
    const auto sidecar = ref.find("_audio_");
    return sidecar == std::string::npos ? ref : ref.substr(0, sidecar);
}

inline void collectPlacements(pugi::xml_node node, sync_timecode::Time position, sync_timecode::Time start,
                              std::multimap<std::string, sync_timecode::Time>& out) {
    for (pugi::xml_node child : node.children()) {
        const std::string name = child.name();
        if (name == "spine") {
            collectPlacements(child, position, start, out);
        } else if (name == "gap" || name == "clip" || name == "asset-clip") {
            const auto at = position + timeOf(child, "offset") - start;
            const std::string ref = refOf(child);
            if (!ref.empty()) out.emplace(ref, at);
            collectPlacements(child, at, timeOf(child, "start"), out);
        }
    }
}

// Timeline position of every media-bearing element of the project sequence, by asset id
// (sidecar ids count as their movie's), from the file's offsets and starts alone.
inline std::multimap<std::string, sync_timecode::Time> projectPlacements(const pugi::xml_document& doc) {
    std::multimap<std::string, sync_timecode::Time> out;
    const pugi::xml_node sequence = doc.select_node("//project/sequence").node();
    collectPlacements(sequence, sync_timecode::Time{}, timeOf(sequence, "tcStart"), out);
    return out;
}

// "size hash" of every packet of one audio stream, as ffprobe reports them.
inline std::string packetDigest(const std::filesystem::path& file, int audioStream) {
    const auto result = keelwork_test::runCommand({"ffprobe", "-v", "error", "-select_streams",
                                                   "a:" + std::to_string(audioStream), "-show_packets",
                                                   "-show_data_hash", "MD5", "-show_entries", "packet=size,data_hash",
                                                   "-of", "csv=p=0", file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

// Every time attribute whose text is not an exact "N/Ds" rational.
inline std::vector<std::string> inexactTimes(const pugi::xml_document& doc) {
    static const std::regex rational("-?[0-9]+/[0-9]+s");
    std::vector<std::string> bad;
    for (const pugi::xpath_node& found : doc.select_nodes("//*")) {
        for (pugi::xml_attribute attribute : found.node().attributes()) {
            const std::string name = attribute.name();
            if (name != "offset" && name != "duration" && name != "start" && name != "tcStart") continue;
            if (!std::regex_match(attribute.value(), rational)) {
                bad.push_back(std::string(found.node().name()) + "@" + name + "=" + attribute.value());
            }
        }
    }
    return bad;
}

}  // namespace fcpxml_test
