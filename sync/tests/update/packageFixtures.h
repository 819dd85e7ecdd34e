// Release packages and folders for the updater tests: zip archives written by Python's zipfile
// (an independent writer), listings of folders as find prints them, and the updater's log.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include <spdlog/sinks/ringbuffer_sink.h>

namespace update_test {

// One archive entry: a name as raw bytes (UTF-8 flag set or not), a Unix mode (0: none) and
// the content (a link's target for a link).
struct ZipEntry {
    QByteArray name;
    unsigned mode = 0100644;
    QByteArray content;
    bool utf8_flag = false;
};

// Writes the entries, stored uncompressed, to `path`; `corrupt_entry` >= 0 flips a byte of that
// entry's data so that its checksum fails.
void write_zip(const QString& path, const QList<ZipEntry>& entries, int corrupt_entry = -1);

// "mode type relative-path link-target" for everything below `folder`, sorted, as
// `find folder -mindepth 1 -printf '%m %y %P %l\n'` prints it.
QStringList listing(const QString& folder);
// The MD5 digests of the files below `folder`, "path digest", sorted.
QStringList file_digests(const QString& folder);

QByteArray md5_hex(const QByteArray& bytes);

// Collects the program log's lines while it lives.
class AppLogCapture {
public:
    AppLogCapture();
    ~AppLogCapture();
    QStringList lines() const;

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
};

}  // namespace update_test
