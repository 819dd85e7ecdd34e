// Seeded random damage for parser robustness tests: byte changes, size-field overwrites,
// cuts and repeated slices.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace keelwork_test {

inline std::string mutateBytes(const std::string& valid, std::mt19937& rng) {
    std::string bytes = valid;
    auto pick = [&rng](std::size_t n) {
        return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < edits && !bytes.empty(); ++i) {
        switch (pick(5)) {
        case 0:  // one byte anywhere
            bytes[pick(bytes.size())] = static_cast<char>(pick(256));
            break;
        case 1: {  // a four-byte word, where sizes and ids live
            const std::size_t at = pick(bytes.size()) & ~std::size_t{3};
            static const std::uint32_t words[] = {0, 1, 7, 8, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000};
            std::uint32_t w = words[pick(std::size(words))];
            if (pick(3) == 0) w = static_cast<std::uint32_t>(rng());
            for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k) {
                bytes[at + k] = static_cast<char>(w >> (8 * k));
            }
            break;
        }
        case 2:  // cut the end off
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 3: {  // repeat a slice
            const std::size_t at = pick(bytes.size());
            const std::size_t len = pick(std::min<std::size_t>(64, bytes.size() - at) + 1);
            bytes.insert(at, bytes.substr(at, len));
            break;
        }
        default:  // remove a slice
            const std::size_t at = pick(bytes.size());
            bytes.erase(at, pick(std::min<std::size_t>(64, bytes.size() - at) + 1));
            break;
        }
    }
    return bytes;
}

}  // namespace keelwork_test
