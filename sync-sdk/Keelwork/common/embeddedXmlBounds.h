// Bounds for the XML that media files embed (the iXML chunk, Sony's and Panasonic's clip XML).
// Recorders and cameras write a few kilobytes nested a few levels deep; a text far beyond that
// is refused before it is parsed, so that a crafted one cannot cost memory or time out of all
// proportion to its size (re-indenting a document costs its depth squared).
#pragma once

#include <cstddef>
#include <string_view>

namespace keelwork_xml {

inline constexpr std::size_t kMaxEmbeddedXmlBytes = 8u << 20;
inline constexpr int kMaxEmbeddedXmlDepth = 256;

// Deepest element nesting of the text, counted no further than limit + 1. Comments, CDATA,
// processing instructions, the document type and quoted attribute values are skipped.
int nesting_depth(std::string_view text, int limit);

// "too_large" or "too_deep" when the text lies beyond the bounds above, else "".
std::string_view refusal(std::string_view text);

}  // namespace keelwork_xml
