// Repair of the media URLs of an FCPXML file: every asset's `src` is brought into one canonical,
// fully percent-encoded "file://" form, and the file is rewritten (atomically, fsynced) only when
// at least one of them changed. Times, names and everything else stay as the engine wrote them.
#pragma once

#include <QString>

#include <string>

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi

// What one repair did.
struct FcpXmlRepairReport {
    int asset_urls_normalized = 0;

    bool changed() const { return asset_urls_normalized > 0; }
    bool operator==(const FcpXmlRepairReport& other) const
    {
        return asset_urls_normalized == other.asset_urls_normalized;
    }
};

// Normalises the asset URLs of the FCPXML file at file_path in place. Throws std::system_error
// for file-system failures, std::runtime_error for XML that is not well-formed and
// std::invalid_argument("Expected an FCPXML document") for another root element; on any failure
// the file keeps its bytes.
FcpXmlRepairReport repair_fcpxml(const QString& file_path);

namespace fcpxml_compat {

// The canonical form of one `src` value; unchanged for relative paths, other schemes and "".
QString _canonical_file_url(const QString& source);
std::string canonical_file_url(const std::string& source);  // the same on UTF-8 bytes

// Canonicalises `src` of every resources/asset child of root; returns how many changed.
int _normalize_asset_urls(pugi::xml_node root);

// Writes the tree back over path: the bytes before "<fcpxml" of original are kept, the root is
// serialised as ElementTree does, and the file is replaced by one rename of an fsynced temporary
// ".<name>.<suffix>" that carries the replaced file's permission bits.
void _write_tree_atomically(const QString& path, const pugi::xml_document& tree, const std::string& original);

// The root element (and below) serialised as UTF-8 without a declaration.
std::string serialize_element(pugi::xml_node element);

}  // namespace fcpxml_compat
