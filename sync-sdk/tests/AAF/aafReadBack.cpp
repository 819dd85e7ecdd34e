/*
 * Runs the reader script on an AAF file, parses the JSON part of its output, and finds mobs and
 * slots in that report. The lookups return references and pointers into the ReadBack or mob they
 * are given, so it must outlive them.
 */
#include "aafReadBack.h"

#include "support/testSupport.h"

namespace aaf_test {

ReadBack readAaf(const std::filesystem::path& file) {
    ReadBack out;
    auto result = keelwork_test::runCommand({"/usr/bin/python3", AAF_READER_SCRIPT, file.string()});
    out.exitCode = result.exitCode;
    out.raw = result.output;
    // Text printed before the JSON is skipped; malformed JSON gives a discarded value instead of
    // an exception.
    auto brace = result.output.find('{');
    if (brace != std::string::npos) {
        out.report = nlohmann::json::parse(result.output.substr(brace), nullptr, false);
    }
    return out;
}

const nlohmann::json& mobsOf(const ReadBack& read) {
    static const nlohmann::json empty = nlohmann::json::array();
    const auto& header = read.report.value("header", nlohmann::json::object());
    if (!header.is_object() || !header.contains("Content")) return empty;
    // header is a copy, so the reference is taken from the report itself.
    return read.report["header"]["Content"]["Mobs"];
}

const nlohmann::json* mobNamed(const ReadBack& read, const std::string& name) {
    for (const auto& mob : mobsOf(read)) {
        if (mob.value("Name", "") == name) return &mob;
    }
    return nullptr;
}

const nlohmann::json* slotWithId(const nlohmann::json& mob, int slotId) {
    for (const auto& slot : mob["Slots"]) {
        if (slot.value("SlotID", -1) == slotId) return &slot;
    }
    return nullptr;
}

}  // namespace aaf_test
