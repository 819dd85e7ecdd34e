/*
 * Builds zip archives for the updater tests and reads back what an update left behind. An archive
 * is described as JSON in a temporary file, which an embedded Python script turns into the zip and
 * then patches byte by byte where a test wants a missing mode or damaged data. Folder state comes
 * back as sorted text lines, so that a test can compare two snapshots directly. Log capture hooks
 * a sink into the shared program logger for the lifetime of one object.
 */
#include "packageFixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>

#include "app_log.h"
#include "support/testSupport.h"

namespace update_test {

namespace {

// Python's zipfile takes the entries from a JSON list; names travel as hex so that any bytes
// reach the archive unchanged, with the UTF-8 flag as asked.
constexpr const char* ZipWriter = R"PY(
import json, sys, zipfile
spec = json.load(open(sys.argv[1]))
class RawInfo(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        flags = self.flag_bits | 0x800 if self.utf8 else self.flag_bits & ~0x800
        return self.raw, flags
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_STORED) as archive:
    for entry in spec["entries"]:
        raw = bytes.fromhex(entry["name"])
        info = RawInfo(raw.decode("latin-1"))
        info.raw, info.utf8 = raw, entry["utf8"]
        info.external_attr = entry["mode"] << 16
        info.create_system = 3
        archive.writestr(info, bytes.fromhex(entry["content"]))
# zipfile gives an entry without a mode 0600; an archive made elsewhere may carry none at all.
data = bytearray(open(sys.argv[2], "rb").read())
at = data.find(b"PK\x01\x02")
for entry in spec["entries"]:
    if entry["mode"] == 0:
        data[at + 38:at + 42] = bytes(4)
    size = 46 + int.from_bytes(data[at + 28:at + 30], "little") + int.from_bytes(data[at + 30:at + 32], "little") \
        + int.from_bytes(data[at + 32:at + 34], "little")
    at += size
open(sys.argv[2], "wb").write(data)
corrupt = spec["corrupt"]
if corrupt >= 0:
    with zipfile.ZipFile(sys.argv[2]) as archive:
        info = archive.infolist()[corrupt]
    data = bytearray(open(sys.argv[2], "rb").read())
    at = info.header_offset
    name_length = int.from_bytes(data[at + 26:at + 28], "little")
    extra_length = int.from_bytes(data[at + 28:at + 30], "little")
    data[at + 30 + name_length + extra_length] ^= 0xFF
    open(sys.argv[2], "wb").write(data)
)PY";

}  // namespace

// A failed ASSERT returns from this function alone: the caller goes on, with the failure recorded.
void write_zip(const QString& path, const QList<ZipEntry>& entries, int corrupt_entry)
{
    QJsonArray list;
    // JSON carries the mode as a decimal number, 33261 for 0100755, and the script shifts it into
    // the upper half of the entry's external attributes.
    for (const ZipEntry& entry : entries)
        list.append(QJsonObject{{"name", QString::fromLatin1(entry.name.toHex())},
                                {"mode", static_cast<int>(entry.mode)},
                                {"content", QString::fromLatin1(entry.content.toHex())},
                                {"utf8", entry.utf8_flag}});
    QTemporaryFile spec;
    ASSERT_TRUE(spec.open());
    spec.write(QJsonDocument(QJsonObject{{"entries", list}, {"corrupt", corrupt_entry}}).toJson());
    // Python opens the file by name in another process, so buffered bytes have to reach the disk
    // first.
    spec.flush();
    const auto result = keelwork_test::runCommand(
        {"/usr/bin/python3", "-c", ZipWriter, spec.fileName().toStdString(), path.toStdString()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

// The sort runs over whole lines, so the mode leads the order, and it is needed because find
// prints entries in directory order.
QStringList listing(const QString& folder)
{
    const auto result = keelwork_test::runCommand(
        {"find", folder.toStdString(), "-mindepth", "1", "-printf", "%m %y %P %l\\n"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    QStringList lines = QString::fromStdString(result.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // For anything but a link %l is empty and leaves a trailing space: "644 f a.txt " becomes "644
    // f a.txt".
    for (QString& line : lines)
        line = line.trimmed();
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Links are left out by -type f, so a change to a link shows in listing() and not here.
QStringList file_digests(const QString& folder)
{
    const auto result = keelwork_test::runCommand(
        {"find", folder.toStdString(), "-mindepth", "1", "-type", "f", "-printf", "%P\\n"});
    QStringList lines;
    for (const QString& path : QString::fromStdString(result.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QFile file(folder + QLatin1Char('/') + path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        lines << path + QLatin1Char(' ') + QString::fromLatin1(md5_hex(file.readAll()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

QByteArray md5_hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Keeps the latest 4096 messages; older ones drop out. The pattern puts the level first, which is
// why tests look for lines such as "error update download fail". The sink list has no lock of its
// own, so create and destroy this while no other thread is logging.
AppLogCapture::AppLogCapture() : _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096))
{
    _sink->set_pattern("%l %v");
    app_log::logger()->sinks().push_back(_sink);
    app_log::logger()->set_level(spdlog::level::debug);
}

// Removes this object's sink by identity, so other sinks stay. The level is set to info, whatever
// it was before the capture.
AppLogCapture::~AppLogCapture()
{
    auto& sinks = app_log::logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), _sink), sinks.end());
    app_log::logger()->set_level(spdlog::level::info);
}

QStringList AppLogCapture::lines() const
{
    QStringList lines;
    // Each formatted message ends in a line break, which trimmed() takes off.
    for (const std::string& line : _sink->last_formatted())
        lines << QString::fromStdString(line).trimmed();
    return lines;
}

}  // namespace update_test
