// Value sets that the settings, the settings pages, the export dialogs and the online services
// share. The engine declares enumerations of the same names at global scope, so these live in
// namespace common.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>

namespace common {

// A scoped enumeration converts to and from its number only through these two functions;
// enum_size<E> says how many members (numbered 0..size-1) E has.
template <typename E>
struct enum_size;

template <typename E>
constexpr int value(E member) noexcept
{
    static_assert(std::is_enum_v<E>);
    return static_cast<int>(member);
}

// The member with that number; any other number throws std::invalid_argument.
template <typename E>
E from_value(int number)
{
    if (number < 0 || number >= enum_size<E>::value) {
        throw std::invalid_argument(std::string(enum_size<E>::name) + " has no member " +
                                    std::to_string(number));
    }
    return static_cast<E>(number);
}

// How many audio tracks an MXF file gives when it is imported.
enum class MXFImportAudioType : int {
    All = 0,
    OneToTwo = 1,
    OneToFour = 2,
    OneToEight = 3,
};

template <>
struct enum_size<MXFImportAudioType> {
    static constexpr int value = 4;
    static constexpr const char* name = "MXFImportAudioType";
};

// Device number of the running platform, sent to the maker's service, which knows only these
// three: every system that is not macOS counts as Windows.
namespace Machine {
inline constexpr int Windows = 6;
inline constexpr int MacOSArm = 7;
inline constexpr int MacOSx86 = 8;
}  // namespace Machine

// Names of the build environments.
namespace Env {
inline constexpr char Dev[] = "dev";
inline constexpr char Test[] = "test";
inline constexpr char Prod[] = "prod";
inline constexpr char Uat[] = "uat";
}  // namespace Env

}  // namespace common
