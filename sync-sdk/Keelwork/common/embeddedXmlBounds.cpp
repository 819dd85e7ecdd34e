/*
 * Decides from the raw text whether embedded XML is small and shallow enough to be parsed. refusal
 * tests the size first and then has nesting_depth count open elements in one forward scan, which
 * builds no tree and does not recurse. The scan does not check that the XML is well formed, so
 * passing it says nothing about whether a parser will accept the text.
 */
#include "common/embeddedXmlBounds.h"

#include <algorithm>

namespace keelwork_xml {

namespace {

constexpr std::string_view kTooLarge = "too_large";
constexpr std::string_view kTooDeep = "too_deep";

// Position after the next `end` at or after from; the text's end when there is none.
std::size_t skipPast(std::string_view text, std::size_t from, std::string_view end) {
    const std::size_t at = text.find(end, from);
    return at == std::string_view::npos ? text.size() : at + end.size();
}

// Position of the '>' that closes the tag opened at from, outside quoted values; npos if none.
std::size_t tagEnd(std::string_view text, std::size_t from) {
    // Holds the quote character that is open, so the other kind may appear inside the value: in <a
    // b="x>'y"> only the last '>' counts.
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

int nesting_depth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i = skipPast(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(text, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(text, i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            // The document type, whose internal subset in brackets may hold '>'.
            const std::size_t subset = text.find_first_of("[>", i + 2);
            // With an internal subset, the search for '>' starts after its ']', so declarations
            // inside it are not taken for elements.
            const std::size_t from = subset != std::string_view::npos && text[subset] == '[' ? skipPast(text, subset, "]")
                                                                                                : i + 2;
            i = skipPast(text, from, ">");
        } else if (rest.starts_with("</")) {
            --depth;
            i = skipPast(text, i + 2, ">");
        } else {
            const std::size_t end = tagEnd(text, i + 1);
            // A tag that never closes ends the scan with the depth reached so far.
            if (end == std::string_view::npos) break;
            // In <a><b/></a>, b raises deepest to 2 but leaves depth at 1, as no closing tag will
            // follow.
            const bool empty = text[end - 1] == '/';
            deepest = std::max(deepest, depth + 1);
            // One level too many settles the answer, so the rest is not read.
            if (deepest > limit) break;
            if (!empty) ++depth;
            i = end + 1;
        }
    }
    return deepest;
}

std::string_view refusal(std::string_view text) {
    // Tested first so that an oversized text is never scanned.
    if (text.size() > kMaxEmbeddedXmlBytes) return kTooLarge;
    if (nesting_depth(text, kMaxEmbeddedXmlDepth) > kMaxEmbeddedXmlDepth) return kTooDeep;
    return {};
}

}  // namespace keelwork_xml
