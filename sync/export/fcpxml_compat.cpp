/*
 * Repairs the asset addresses in an FCPXML file by rewriting each asset's src as a percent-encoded
 * file URL. repair_fcpxml reads the whole file, has Qt check it, parses it with pugixml and
 * changes the tree in place. Only if an address changed is the tree serialized and written to a
 * temporary file, which then replaces the original by a rename. Failures are thrown as exceptions,
 * and up to the rename the original file is left untouched.
 */
#include "export/fcpxml_compat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <pugixml.hpp>

#include "common/replacingFile.h"

namespace fcpxml_compat {
namespace {

// Must be called straight after the failing call, before anything else can change errno.
[[noreturn]] void throw_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Gives 0 to 15, or -1 for a character that is not a hex digit, so callers test for >= 0: 'b' and
// 'B' both give 11.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The default bounds cover an ordinary continuation byte; the caller narrows them for the second
// byte of some sequences.
bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// UTF-8 with every invalid sequence replaced by U+FFFD, one per maximal subpart (as Python's
// "replace" error handler does).
void append_valid_utf8(const std::string& bytes, std::string& out)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The narrowed second-byte bounds reject what the length alone would let through: E0 and
        // F0 exclude overlong forms, ED excludes the surrogates U+D800 to U+DFFF, and F4 excludes
        // values above U+10FFFF. Lead bytes C0, C1 and F5 upward, and stray continuation bytes,
        // reach the last branch.
        int needed = 0;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            out += replacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool valid = true;
        for (int k = 0; k < needed; ++k, ++j) {
            if (j >= bytes.size() ||
                !is_continuation(static_cast<unsigned char>(bytes[j]), k == 0 ? low : 0x80, k == 0 ? high : 0xBF)) {
                valid = false;
                break;
            }
        }
        if (valid)
            out.append(bytes, i, j - i);
        else
            out += replacement;
        // j is at least i + 1, so the loop always advances. For E2 82 41 it stops on 41: the first
        // two bytes become one U+FFFD and 41 is then read as 'A'.
        i = j;  // an invalid byte that broke the sequence starts the next round
    }
}

// Percent-decodes runs of ASCII; characters from U+0080 up pass through as they stand.
std::string percent_decode(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            const size_t begin = i;
            while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80)
                ++i;
            out.append(text, begin, i - begin);
            continue;
        }
        // Decoded bytes are collected before validation, because one character may span several
        // escapes: %C3%A9 yields C3 A9, which is valid only as a pair. A raw non-ASCII byte ends
        // the run, so it cannot complete an escaped sequence.
        std::string run;
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) {
            // An incomplete or non-hex escape stays as text, so "100%" and "%zz" pass unchanged.
            // Decoded output is not scanned again: %2541 gives %41, not A.
            if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                hex_value(text[i + 2]) >= 0) {
                run += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
                i += 3;
            } else {
                run += text[i];
                ++i;
            }
        }
        append_valid_utf8(run, out);
    }
    return out;
}

// Works on bytes, so a character beyond ASCII becomes several escapes. Slash and colon stay plain
// because they separate path parts and follow a drive letter; a literal percent sign becomes %25,
// and a space (0x20) becomes %20 from its two half-bytes.
std::string percent_encode(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/' || byte == ':';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

// Decoding first keeps existing escapes from being encoded twice: "a b%20c" becomes "a%20b%20c",
// and a second pass gives the same text.
std::string reencode(const std::string& text)
{
    return percent_encode(percent_decode(text));
}

// Only text is lowered, so prefix must be given in lower case. The folding is ASCII only and does
// not depend on the locale.
bool starts_with_ignoring_case(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The separator after the colon is required: "C:/a.mov" and "C:\a.mov" qualify, "C:a.mov" does
// not.
bool is_windows_drive_path(const std::string& text)
{
    if (text.size() < 3)
        return false;
    const char letter = text[0];
    const bool ascii_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return ascii_letter && text[1] == ':' && (text[2] == '/' || text[2] == '\\');
}

std::string with_slashes(std::string text)
{
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

// Line breaks and tabs are written as character references in attributes, because an XML parser
// turns literal ones there into spaces. Each source character is handled once, so the ampersands
// added here are not escaped again.
void escape_into(std::string& out, const char* text, bool attribute)
{
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += '"';
            break;
        case '\r':
            if (attribute)
                out += "&#13;";
            else
                out += '\r';
            break;
        case '\n':
            if (attribute)
                out += "&#10;";
            else
                out += '\n';
            break;
        case '\t':
            if (attribute)
                out += "&#09;";
            else
                out += '\t';
            break;
        default: out += *p;
        }
    }
}

// Writes the element and its descendants, recursing once per nesting level, and adds no
// indentation of its own: whitespace in the output comes from text nodes in the tree.
void serialize_into(std::string& out, pugi::xml_node element)
{
    out += '<';
    out += element.name();
    for (const pugi::xml_attribute attribute : element.attributes()) {
        out += ' ';
        out += attribute.name();
        out += "=\"";
        escape_into(out, attribute.value(), true);
        out += '"';
    }
    // Empty text does not count as content, so an element holding only that, or only comments, is
    // written in the self-closing form.
    bool has_content = false;
    for (const pugi::xml_node child : element.children()) {
        const auto type = child.type();
        if (type == pugi::node_element || ((type == pugi::node_pcdata || type == pugi::node_cdata) && *child.value())) {
            has_content = true;
            break;
        }
    }
    if (!has_content) {
        out += " />";
        return;
    }
    out += '>';
    for (const pugi::xml_node child : element.children()) {
        switch (child.type()) {
        case pugi::node_element: serialize_into(out, child); break;
        case pugi::node_pcdata:
        // CDATA is written as ordinary escaped text: the characters stay the same, the section
        // markers go.
        case pugi::node_cdata: escape_into(out, child.value(), false); break;
        default: break;  // comments and processing instructions are not kept
        }
    }
    out += "</";
    out += element.name();
    out += '>';
}

std::string read_bytes(const std::string& path)
{
    // Cleared first, so that a stale code from an earlier call is not reported if opening the
    // stream fails without setting errno.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw_errno("cannot read " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw_errno("cannot read " + path);
    return bytes;
}

// pugixml builds its tree without checking that the document is well-formed: content after the
// root element, a repeated attribute or an unknown entity pass, and a rewrite would then publish a
// different file (dropping what follows the root, keeping one of the attributes). Qt's stream
// reader checks what the XML rules require; what it refuses is refused here, before any write.
// General entities declared in a document type are refused too: pugixml would keep their
// references as text, and a rewrite would escape them into something else.
void require_well_formed(const std::string& bytes)
{
    // fromRawData does not copy, so bytes must outlive the reader, as it does within this
    // function.
    QXmlStreamReader reader(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // raiseError also makes atEnd() true, so the loop stops there and the shared check below
        // reports the position.
        if (token == QXmlStreamReader::EntityReference)
            reader.raiseError(QStringLiteral("Entity '%1' not declared.").arg(reader.name()));
        else if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())
            reader.raiseError(QStringLiteral("Entity declarations are not supported."));
    }
    if (reader.hasError())
        throw std::runtime_error("not well-formed XML at line " + std::to_string(reader.lineNumber()) + ", column " +
                                 std::to_string(reader.columnNumber()) + ": " + reader.errorString().toStdString());
}

}  // namespace

std::string canonical_file_url(const std::string& source)
{
    if (source.empty())
        return source;
    if (starts_with_ignoring_case(source, "file://"))
        return "file://" + reencode(source.substr(7));
    if (starts_with_ignoring_case(source, "file:/"))
        return "file://" + reencode(source.substr(5));
    if (is_windows_drive_path(source))
        return "file:///" + reencode(with_slashes(source));
    if (source.rfind("//", 0) == 0 || source.rfind("\\\\", 0) == 0) {
        std::string path = with_slashes(source);
        path.erase(0, path.find_first_not_of('/'));
        return "file://" + reencode(path);
    }
    if (source[0] == '/')
        return "file://" + reencode(source);
    return source;
}

QString _canonical_file_url(const QString& source)
{
    return QString::fromStdString(canonical_file_url(source.toStdString()));
}

// Visits the assets directly under each resources element of root and returns how many src values
// changed. Assets without src are skipped, and values already in the final form are neither
// rewritten nor counted.
int _normalize_asset_urls(pugi::xml_node root)
{
    int changed = 0;
    for (pugi::xml_node resources = root.child("resources"); resources;
         resources = resources.next_sibling("resources")) {
        for (pugi::xml_node asset = resources.child("asset"); asset; asset = asset.next_sibling("asset")) {
            pugi::xml_attribute src = asset.attribute("src");
            if (!src)
                continue;
            // Copied before set_value, which may overwrite the storage that value() points to.
            const std::string source = src.value();
            const std::string canonical = canonical_file_url(source);
            if (!canonical.empty() && canonical != source) {
                src.set_value(canonical.c_str());
                ++changed;
            }
        }
    }
    return changed;
}

std::string serialize_element(pugi::xml_node element)
{
    std::string out;
    serialize_into(out, element);
    return out;
}

// Takes everything before the root element from the original bytes, so the declaration and
// document type survive unchanged, and serializes only the root from the tree. The target must
// already exist, because its mode is carried over.
void _write_tree_atomically(const QString& path, const pugi::xml_document& tree, const std::string& original)
{
    const std::string target = path.toStdString();
    const size_t root_at = original.find("<fcpxml");
    std::string payload = root_at == std::string::npos ? std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
                                                        : original.substr(0, root_at);
    payload += serialize_element(tree.document_element());
    if (payload.empty() || payload.back() != '\n')
        payload += '\n';

    struct stat status {};
    if (::stat(target.c_str(), &status) != 0)
        throw_errno("cannot read the mode of " + target);
    // Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the
    // file type.
    const mode_t mode = status.st_mode & 07777;

    // The temporary file goes into the target's own folder, since rename cannot move a file across
    // file systems.
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + HiddenTemporaryName(name, ".XXXXXX");
    // mkstemp fills in the X characters in place, so from here on temporary holds the real name
    // that chmod, rename and unlink need.
    const int fd = ::mkstemp(temporary.data());  // exclusive, mode 0600
    if (fd < 0)
        throw_errno("cannot create a temporary file beside " + target);

    bool descriptor_open = true;
    try {
        size_t written = 0;
        // write may accept only part of the data, so the loop continues from the count reached; a
        // call interrupted by a signal is repeated.
        while (written < payload.size()) {
            const ssize_t n = ::write(fd, payload.data() + written, payload.size() - written);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw_errno("cannot write " + temporary);
            }
            written += static_cast<size_t>(n);
        }
        // Synced before the rename, so the target's name does not come to point at data that has
        // not reached the disk.
        if (::fsync(fd) != 0)
            throw_errno("cannot sync " + temporary);
        // Cleared before close, because a descriptor must not be closed again even when close
        // reports an error; its number may already be in use elsewhere.
        descriptor_open = false;
        if (::close(fd) != 0)
            throw_errno("cannot close " + temporary);
        // Replaces the 0600 set by mkstemp with the target's mode, before the file becomes visible
        // under the target's name.
        if (::chmod(temporary.c_str(), mode) != 0)
            throw_errno("cannot set the mode of " + temporary);
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw_errno("cannot replace " + target);
    } catch (...) {
        if (descriptor_open)
            ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace fcpxml_compat

// Returns the number of rewritten addresses, or throws if the file cannot be read, is not
// well-formed, has a root other than fcpxml or cannot be replaced.
FcpXmlRepairReport repair_fcpxml(const QString& file_path)
{
    // Kept until the end: load_buffer parses its own copy, and the writer takes the text before
    // the root from these bytes.
    const std::string bytes = fcpxml_compat::read_bytes(file_path.toStdString());
    fcpxml_compat::require_well_formed(bytes);
    pugi::xml_document tree;
    // Whitespace runs between elements are kept so that the engine's indentation survives.
    const pugi::xml_parse_result parsed =
        tree.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed)
        throw std::runtime_error(std::string("not well-formed XML at offset ") + std::to_string(parsed.offset) +
                                 ": " + parsed.description());
    const pugi::xml_node root = tree.document_element();
    if (!root || std::strcmp(root.name(), "fcpxml") != 0)
        throw std::invalid_argument("Expected an FCPXML document");
    FcpXmlRepairReport report;
    // root is a handle into tree, so the new values are already in the tree passed to the writer.
    report.asset_urls_normalized = fcpxml_compat::_normalize_asset_urls(root);
    // Without a change the file is not written at all, and its bytes stay as they were.
    if (report.changed())
        fcpxml_compat::_write_tree_atomically(file_path, tree, bytes);
    return report;
}
