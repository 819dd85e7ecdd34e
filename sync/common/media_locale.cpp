#include "common/media_locale.h"

#include <clocale>
#include <cstring>
#include <initializer_list>

void configure_media_locale()
{
    for (const int category : {LC_NUMERIC, LC_COLLATE}) {
        // Only the exact name "C" counts: an equivalent such as "POSIX" is set too.
        const char* current = std::setlocale(category, nullptr);
        if (current == nullptr || std::strcmp(current, "C") != 0)
            std::setlocale(category, "C");
    }
}
