#include "common/xmlFileSave.h"

#include "common/log.h"
#include "common/replacingFile.h"
#include "common/stringUtils.h"

namespace {

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

}  // namespace

bool SaveXmlDocument(const pugi::xml_document& doc, const std::string& path, const char* indent,
                     unsigned int flags, std::string* reason) {
    StringWriter serialised;
    doc.save(serialised, indent, flags, pugi::encoding_utf8);
    // Markup is ASCII, so only names and values can hold such bytes (a file name from a
    // foreign volume); a replacement character keeps the document readable.
    const std::string text = ValidUtf8(serialised.text);
    ReplacingFile file(path);
    file.write(text.data(), text.size());
    if (file.commit()) return true;
    KW_LOG_ERROR("cannot write {}: {}", ValidUtf8(path), file.error());
    if (reason) *reason = file.error();
    Log::flush();
    return false;
}
