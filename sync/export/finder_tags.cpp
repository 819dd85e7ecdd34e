/*
 * Keeps a file's tags as an XML property list inside one extended attribute. Adding a tag reads
 * that attribute, decodes it to "name, line feed, number" entries, appends one entry and writes
 * the whole list back, so tags already there are carried along. The small wrappers at the top hide
 * the differences between the macOS and Linux attribute calls; they return the raw result and
 * leave errno for the caller to judge. Errors travel as exceptions up to the tagging step after an
 * export, which logs them and goes no further.
 */
#include "export/finder_tags.h"

#include <QFileInfo>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sys/xattr.h>

#include <pugixml.hpp>

#include "app_log.h"
#include "utils.h"

namespace finder_tags {
namespace {

#if defined(__APPLE__)
constexpr const char* kNamespace = "";
#else
// Linux accepts ordinary extended attributes on a file only under this prefix.
constexpr const char* kNamespace = "user.";
#endif

// Takes the error from errno, so it belongs directly after the failed call, before another one can
// overwrite it.
[[noreturn]] void throw_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

ssize_t get_attribute(const std::string& path, const std::string& name, void* value, size_t size)
{
#if defined(__APPLE__)
    return ::getxattr(path.c_str(), name.c_str(), value, size, 0, 0);
#else
    return ::getxattr(path.c_str(), name.c_str(), value, size);
#endif
}

int set_attribute(const std::string& path, const std::string& name, const QByteArray& value)
{
#if defined(__APPLE__)
    // Zero options create the attribute or replace an existing one, and a symbolic link is
    // followed to its target.
    return ::setxattr(path.c_str(), name.c_str(), value.constData(), value.size(), 0, 0);
#else
    return ::setxattr(path.c_str(), name.c_str(), value.constData(), value.size(), 0);
#endif
}

int remove_attribute(const std::string& path, const std::string& name)
{
#if defined(__APPLE__)
    return ::removexattr(path.c_str(), name.c_str(), 0);
#else
    return ::removexattr(path.c_str(), name.c_str());
#endif
}

// The two systems report an absent attribute with different codes; callers treat it as "nothing
// there" rather than as a failure.
bool is_missing_attribute(int error)
{
#if defined(__APPLE__)
    return error == ENOATTR;
#else
    return error == ENODATA;
#endif
}

QString name_of(const QString& entry)
{
    const qsizetype feed = entry.indexOf(QLatin1Char('\n'));
    // "Dailies\n4" gives "Dailies"; an entry without a line feed is a name as a whole.
    return feed < 0 ? entry : entry.left(feed);
}

}  // namespace

QString tags_attribute()
{
    return QString::fromLatin1(kNamespace) + QStringLiteral("com.apple.metadata:_kMDItemUserTags");
}

QString finder_info_attribute()
{
    return QString::fromLatin1(kNamespace) + QStringLiteral("com.apple.FinderInfo");
}

QByteArray encode_plist(const QStringList& entries)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n<array>\n";
    for (const QString& entry : entries)
        out += "\t<string>" + entry.toHtmlEscaped().toUtf8() + "</string>\n";
    out += "</array>\n</plist>\n";
    return out;
}

QStringList decode_plist(const QByteArray& plist)
{
    pugi::xml_document document;
    // The extra flag keeps text that is nothing but white space when it is an element's sole
    // content, so a blank entry survives, while the line breaks between elements are still
    // dropped.
    const auto parsed = document.load_buffer(plist.constData(), plist.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed)
        throw std::runtime_error(std::string("unreadable tag list: ") + parsed.description());
    const pugi::xml_node array = document.child("plist").child("array");
    if (!array)
        throw std::runtime_error("unreadable tag list: no array");
    QStringList entries;
    for (const pugi::xml_node item : array.children()) {
        if (item.type() != pugi::node_element)
            continue;
        // Another element type rejects the whole list; skipping it would lose that entry at the
        // next write.
        if (std::string(item.name()) != "string")
            throw std::runtime_error(std::string("unreadable tag list: <") + item.name() + ">");
        entries << QString::fromUtf8(item.text().get());
    }
    return entries;
}

QStringList read_tags(const QString& file)
{
    const std::string path = QFile::encodeName(file).toStdString();
    const std::string name = tags_attribute().toStdString();
    // With no buffer and size 0 the call only reports the value's length.
    const ssize_t size = get_attribute(path, name, nullptr, 0);
    if (size < 0) {
        if (is_missing_attribute(errno))
            return {};
        throw_errno("cannot read the tags of " + path);
    }
    QByteArray value(size, '\0');
    const ssize_t read = get_attribute(path, name, value.data(), value.size());
    if (read < 0)
        throw_errno("cannot read the tags of " + path);
    // The value may have become shorter between the two calls; the second count is the one that
    // holds.
    value.truncate(read);
    return decode_plist(value);
}

void add_tag(const QString& file, const QString& name, int color)
{
    // An unreadable list throws here, before anything on the file has been touched.
    QStringList entries = read_tags(file);
    for (const QString& entry : entries) {
        if (name_of(entry) == name)
            return;
    }
    entries << name + QLatin1Char('\n') + QString::number(color);
    const std::string path = QFile::encodeName(file).toStdString();
    // A file without Finder info is the normal case and not an error.
    if (remove_attribute(path, finder_info_attribute().toStdString()) != 0 && !is_missing_attribute(errno))
        throw_errno("cannot drop the Finder info of " + path);
    if (set_attribute(path, tags_attribute().toStdString(), encode_plist(entries)) != 0)
        throw_errno("cannot write the tags of " + path);
}

void tag_file(const QString& file, const QList<common::Tag>& items, bool with_lines)
{
    if (with_lines)
        app_log::info("tag file {} start", file.toStdString());
    if (utils::is_macos() && QFileInfo::exists(file)) {
        for (const common::Tag& tag : items) {
            try {
                // The tag's id is stored as its colour number.
                add_tag(file, tag.name(), tag.id());
            } catch (const std::exception& error) {
                app_log::error("Fail to add tag! {}", error.what());
                // Tags added before the failure stay on the file, and the exception does not reach
                // the export.
                break;
            }
        }
        if (with_lines)
            app_log::info("tag file end");
    }
}

}  // namespace finder_tags
