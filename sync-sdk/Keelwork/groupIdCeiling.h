// Group IDs: the highest one in use, the next automatic one, and that maximum kept between
// the automatic groups of an import.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/define.h"

namespace keelwork_sync {

using GroupKeyIDs = std::map<std::string, int16_t>;
using RegisteredFiles = std::map<std::string, std::shared_ptr<MediaFileInfo>>;

// The highest group ID a new group may take; one more would wrap to a negative ID.
inline constexpr int16_t kHighestGroupID = std::numeric_limits<int16_t>::max();

// Highest group ID in use: by a registered file or by an automatic key (whose files may have
// been removed, but whose next import would land in that ID again); 0 when none.
int16_t highestGroupID(const GroupKeyIDs& groupKeyIDs, const RegisteredFiles& registry);

// ID for a device-and-format key met for the first time: above every automatic ID and
// above every ID that a registered file carries by the user's hand. Empty when none is left.
std::optional<int16_t> nextAutomaticGroupID(const GroupKeyIDs& groupKeyIDs, const RegisteredFiles& registry);

// The highest group ID in use, kept between the automatic groups of an import: each new
// device key would otherwise walk every key and every record. It gives the numbers the walk
// gives as long as every ID written after it was taken passes through noteAssigned, so every
// other change of a file's group (the group commands, removal, cancelSync) calls forget, and
// the next new key walks once again.
class GroupIdCeiling {
public:
    // nextAutomaticGroupID, from the kept maximum; the ID it answers counts as in use.
    std::optional<int16_t> nextAutomatic(const GroupKeyIDs& groupKeyIDs, const RegisteredFiles& registry);
    // A registered file now carries id.
    void noteAssigned(int16_t id) noexcept {
        if (highest_ && id > *highest_) highest_ = id;
    }
    void forget() noexcept { highest_.reset(); }

private:
    std::optional<int16_t> highest_;
};

}  // namespace keelwork_sync
