/*
 * Finds the highest group ID by walking all automatic keys and registered files, and derives the
 * next one from a fresh walk or from a maximum that nextAutomatic keeps and raises itself.
 */
#include "groupIdCeiling.h"

#include <algorithm>

namespace keelwork_sync {

int16_t highestGroupID(const GroupKeyIDs& groupKeyIDs, const RegisteredFiles& registry) {
    int16_t highest = 0;
    for (const auto& [key, id] : groupKeyIDs) highest = std::max(highest, id);
    for (const auto& [key, file] : registry) {
        if (file) highest = std::max(highest, file->groupID);
    }
    return highest;
}

std::optional<int16_t> nextAutomaticGroupID(const GroupKeyIDs& groupKeyIDs, const RegisteredFiles& registry) {
    const int16_t highest = highestGroupID(groupKeyIDs, registry);
    if (highest == kHighestGroupID) return std::nullopt;
    return static_cast<int16_t>(highest + 1);
}

std::optional<int16_t> GroupIdCeiling::nextAutomatic(const GroupKeyIDs& groupKeyIDs,
                                                     const RegisteredFiles& registry) {
    if (!highest_) highest_ = highestGroupID(groupKeyIDs, registry);
    if (*highest_ == kHighestGroupID) return std::nullopt;
    // Raised at once, so two calls in a row differ even if the caller has not stored the first ID
    // yet: a kept 4 gives 5, then 6.
    highest_ = static_cast<int16_t>(*highest_ + 1);
    return highest_;
}

}  // namespace keelwork_sync
