// Finder colour tags on exported files. The tags live in the file's extended attribute
// "com.apple.metadata:_kMDItemUserTags" as an XML property list: an array of strings, each the
// tag's name, a line feed and its Finder colour number. On Linux, where Finder does not exist,
// the same names sit in the "user." namespace; the export dialogs reach this layer only on macOS.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "common/records.h"

namespace finder_tags {

// The attribute names on this system.
QString tags_attribute();
QString finder_info_attribute();

// The property list of these entries ("name\ncolour" strings).
QByteArray encode_plist(const QStringList& entries);
// The entries of a property list; throws std::runtime_error for anything but an array of
// strings in XML form.
QStringList decode_plist(const QByteArray& plist);

// The tags on the file as its entries; empty without the attribute. Throws std::system_error.
QStringList read_tags(const QString& file);

// Adds the tag unless one of that name is there already (colours are not compared), dropping the
// file's Finder info; one read, change and write of the attribute. Throws on any failure.
void add_tag(const QString& file, const QString& name, int color);

// The tag step after a successful export: adds every tag in order on macOS when the file exists;
// the first failure logs "Fail to add tag!" with its text and ends the loop. with_lines: log
// "tag file {} start" first and "tag file end" last (the AAF export does).
void tag_file(const QString& file, const QList<common::Tag>& items, bool with_lines);

}  // namespace finder_tags
