// Unpacks a release package (a zip archive of the application's files, folders and symbolic
// links) over a folder, all or nothing: whatever an entry replaces is kept aside until the last
// entry is in, and put back, with everything the package added removed, when any entry fails.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace package_unzip {

// (percent, message): 50 to 100 while entries are unpacked.
using ProgressCallback = std::function<void(int, const QString&)>;

// Unpacks the archive read from the open file descriptor `fd` (not taken over) below
// `destination`. Entries whose names start with none of `allow_prefixs` are passed over (an
// empty list takes all). Entries that would land outside `destination` are skipped. Returns
// false after any failure, with the folder as it was before the call.
bool unzip(int fd, const QString& destination, const QStringList& allow_prefixs = {},
           const ProgressCallback& callback = {});

// Repairs an entry name as the archive reader decoded it (code page 437 without the UTF-8 flag,
// UTF-8 with it): back to code page 437 bytes, read as UTF-8. So a name stored as UTF-8 without
// the flag reads as UTF-8. When either step fails the name comes back unchanged and `error`
// says why.
QString repaired_name(const QString& decoded_name, QString* error);

// Code page 437 to Unicode, and back; `ok` false when a character has no code page 437 byte.
QString decode_cp437(const QByteArray& bytes);
QByteArray encode_cp437(const QString& text, bool* ok);

}  // namespace package_unzip
