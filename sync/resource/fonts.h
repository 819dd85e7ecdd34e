// The embedded fonts, in the order in which the application adds them at start-up, and the
// family list of the application font.
#pragma once

#include <QList>
#include <QStringList>

namespace resource {

inline constexpr const char* FONT_FILES[] = {
    ":/fonts/VelmoraLinkCGeos-Light.ttf",  ":/fonts/VelmoraLinkCGeos-Regular.ttf",
    ":/fonts/VelmoraLinkCGeos-Medium.ttf", ":/fonts/VelmoraLinkCGeos-Bold.ttf",
    ":/fonts/VelmoraLinkCGeos-Black.ttf",  ":/fonts/NotoSansCJKsc-Light.otf",
    ":/fonts/NotoSansCJKsc-Regular.otf",   ":/fonts/NotoSansCJKsc-Medium.otf",
    ":/fonts/NotoSansCJKsc-Bold.otf",      ":/fonts/NotoSansCJKsc-Black.otf"};

// The interface family covers Latin text and a few signs; the CJK family draws the rest.
inline constexpr const char* INTERFACE_FONT_FAMILY = "Velmora Link C Geos";
inline constexpr const char* CJK_FONT_FAMILY = "Noto Sans CJK SC";

inline QStringList application_font_families()
{
    return {QString::fromLatin1(INTERFACE_FONT_FAMILY), QString::fromLatin1(CJK_FONT_FAMILY)};
}

// Adds the ten fonts to the application's font database in the order above and returns their
// ids (-1 for one that did not load). The bundle is stored uncompressed, so each font is handed
// to Qt in place, without a copy: as fast as reading the same files from disk.
QList<int> add_application_fonts();

}  // namespace resource
