// Reads an AAF file back through the independent reader script (Python with olefile) and
// hands its JSON report to the tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace aaf_test {

struct ReadBack {
    int exitCode = -1;
    nlohmann::json report;  // {"errors": [...], "header": {...}, "classes": n, "types": n}
    std::string raw;
};

ReadBack readAaf(const std::filesystem::path& file);

// The mobs of a report, and the first mob with that name (null when none).
const nlohmann::json& mobsOf(const ReadBack& read);
const nlohmann::json* mobNamed(const ReadBack& read, const std::string& name);
// A mob's slot with that slot ID (null when none).
const nlohmann::json* slotWithId(const nlohmann::json& mob, int slotId);

}  // namespace aaf_test
