/*
 * Decodes UTF-8 by hand into one wchar_t per code point and throws on malformed input instead of
 * inserting a replacement character.
 */
#include "AAF/utf8Wide.h"

#include <cstdint>
#include <stdexcept>

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    auto fail = [] { throw std::range_error("wstring_convert: text is not valid UTF-8"); };
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::uint32_t cp = 0;
        std::size_t extra = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
        } else {
            fail();
        }
        // A two-byte lead as the last byte gives i + 1 == size and throws here, so text[i + k]
        // below stays in range.
        if (i + extra >= text.size()) fail();  // truncated sequence
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cont = static_cast<std::uint8_t>(text[i + k]);
            if ((cont & 0xC0) != 0x80) fail();
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Indexed by the number of continuation bytes, this rejects overlong forms: C0 80 decodes
        // to 0, below the 0x80 minimum for two bytes.
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail();
        out += static_cast<wchar_t>(cp);
        i += extra + 1;
    }
    return out;
}
