#include "update/package_unzip.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app_log.h"

namespace package_unzip {

namespace {

// IBM code page 437 as zip archives use it: the graphic forms of the control bytes included.
constexpr std::array<char16_t, 256> Cp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

std::runtime_error system_failure(const QString& what, const QString& path)
{
    return failure(what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool lstat_path(const QString& path, struct stat* info) { return ::lstat(native(path).constData(), info) == 0; }

int rounded_half_even(double value) { return static_cast<int>(std::nearbyint(value)); }

// Where an entry lands, or empty when it would leave the destination: an absolute name, ".." that
// climbs out, or a folder on the way that is a link leading out (or nowhere).
QString target_inside(const QString& destination, const QString& canonical_destination, const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return {};
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return {};
            parts.removeLast();
            continue;
        }
        parts << part;
    }
    if (parts.isEmpty())
        return {};
    QString path = destination;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        const QFileInfo folder(path);
        if (!folder.isSymLink())
            continue;
        const QString resolved = folder.canonicalFilePath();
        if (resolved.isEmpty() ||
            (resolved != canonical_destination && !resolved.startsWith(canonical_destination + QLatin1Char('/'))))
            return {};
    }
    return path + QLatin1Char('/') + parts.last();
}

// The entries' changes, undone in reverse on failure: paths that are new, and what stood at a
// path before (moved into a hidden folder of the destination, so that renames stay on one disk).
class Journal {
public:
    explicit Journal(const QString& destination) : _destination(destination) {}

    // Clears the way for a new entry at `target`: anything standing there that is not a folder
    // is moved aside, or deleted when an earlier entry of this package put it there.
    void clear(const QString& target)
    {
        struct stat info {};
        if (!lstat_path(target, &info))
            return;
        if (S_ISDIR(info.st_mode))
            throw failure(QStringLiteral("a folder stands where the entry goes: ") + target);
        if (_created.contains(target)) {
            if (::unlink(native(target).constData()) != 0)
                throw system_failure(QStringLiteral("cannot remove"), target);
            _created.remove(target);
            return;
        }
        const QString aside = _aside_folder() + QLatin1Char('/') + QString::number(_replaced.size());
        if (::rename(native(target).constData(), native(aside).constData()) != 0)
            throw system_failure(QStringLiteral("cannot move aside"), target);
        _replaced.push_back({target, aside});
    }

    void created(const QString& path)
    {
        _created.insert(path);
        _order.push_back(path);
    }

    // Creates the missing folders from the destination down to `folder`.
    void make_folders(const QString& folder)
    {
        const QString relative = QDir(_destination).relativeFilePath(folder);
        QString path = _destination;
        for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            path += QLatin1Char('/') + part;
            struct stat info {};
            if (lstat_path(path, &info)) {
                if (S_ISDIR(info.st_mode) || (S_ISLNK(info.st_mode) && QFileInfo(path).isDir()))
                    continue;
                throw failure(QStringLiteral("a file stands where a folder goes: ") + path);
            }
            if (::mkdir(native(path).constData(), 0755) != 0)
                throw system_failure(QStringLiteral("cannot create folder"), path);
            created(path);
        }
    }

    void commit()
    {
        if (_aside)
            _aside->remove();
    }

    void roll_back()
    {
        for (auto path = _order.rbegin(); path != _order.rend(); ++path) {
            if (!_created.contains(*path))
                continue;
            struct stat info {};
            if (!lstat_path(*path, &info))
                continue;
            const int removed = S_ISDIR(info.st_mode) ? ::rmdir(native(*path).constData())
                                                      : ::unlink(native(*path).constData());
            if (removed != 0)
                app_log::error("unzip roll back cannot remove {}: {}", path->toStdString(), std::strerror(errno));
        }
        for (auto entry = _replaced.rbegin(); entry != _replaced.rend(); ++entry) {
            if (::rename(native(entry->aside).constData(), native(entry->target).constData()) != 0)
                app_log::error("unzip roll back cannot restore {}: {}", entry->target.toStdString(),
                               std::strerror(errno));
        }
        if (_aside)
            _aside->remove();
    }

private:
    QString _aside_folder()
    {
        if (!_aside) {
            _aside = std::make_unique<QTemporaryDir>(_destination + QStringLiteral("/.update-aside-XXXXXX"));
            _aside->setAutoRemove(false);
            if (!_aside->isValid())
                throw failure(QStringLiteral("cannot make a folder to keep replaced files: ") + _aside->errorString());
        }
        return _aside->path();
    }

    struct Replaced {
        QString target;
        QString aside;
    };
    QString _destination;
    std::unique_ptr<QTemporaryDir> _aside;
    std::vector<Replaced> _replaced;
    QSet<QString> _created;
    std::vector<QString> _order;
};

QByteArray read_entry(zip_t* archive, zip_uint64_t index, const QString& name)
{
    ZipEntry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        throw failure(QStringLiteral("cannot open entry ") + name + QStringLiteral(": ") +
                      QString::fromUtf8(zip_strerror(archive)));
    QByteArray content;
    std::array<char, 65536> buffer{};
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (got < 0)
            throw failure(QStringLiteral("cannot read entry ") + name + QStringLiteral(": ") +
                          QString::fromUtf8(zip_file_strerror(entry.get())));
        if (got == 0)
            return content;
        content.append(buffer.data(), static_cast<qsizetype>(got));
    }
}

void write_file(const QString& target, const QByteArray& content)
{
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(content) != content.size() ||
        !file.flush())
        throw failure(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + file.errorString());
}

void unpack_entry(zip_t* archive, zip_uint64_t index, const QString& name, const QString& target, Journal& journal)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        throw failure(QStringLiteral("cannot read the attributes of ") + name);
    const mode_t mode = static_cast<mode_t>(attributes >> 16);
    const QString parent = QFileInfo(target).path();

    if (S_ISLNK(mode)) {
        const QByteArray link_target = read_entry(archive, index, name);
        journal.make_folders(parent);
        journal.clear(target);
        if (::symlink(link_target.constData(), native(target).constData()) != 0)
            throw system_failure(QStringLiteral("cannot create link"), target);
        journal.created(target);
        return;
    }
    if (name.endsWith(QLatin1Char('/')) || S_ISDIR(mode)) {
        journal.make_folders(target);
        return;
    }
    const QByteArray content = read_entry(archive, index, name);  // a damaged entry fails here
    journal.make_folders(parent);
    journal.clear(target);
    write_file(target, content);
    journal.created(target);
    mode_t permissions = mode & 07777;
    if (mode == 0) {
        // An archive made without Unix modes: an ordinary readable file rather than mode 0.
        app_log::info("unzip entry without permissions, default kept: {}", name.toStdString());
        permissions = 0644;
    }
    if (::chmod(native(target).constData(), permissions) != 0)
        throw system_failure(QStringLiteral("cannot set permissions of"), target);
}

}  // namespace

QString decode_cp437(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text += QChar(Cp437[static_cast<unsigned char>(byte)]);
    return text;
}

QByteArray encode_cp437(const QString& text, bool* ok)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    *ok = true;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x80 && (code >= 0x20 || code == 0) && code != 0x7F) {
            bytes += static_cast<char>(code);
            continue;
        }
        const auto* found = std::find(Cp437.begin(), Cp437.end(), code);
        if (found == Cp437.end() && code < 0x20)
            found = Cp437.begin() + code;  // a control byte decoded without its graphic form
        if (found == Cp437.end()) {
            *ok = false;
            return {};
        }
        bytes += static_cast<char>(found - Cp437.begin());
    }
    return bytes;
}

QString repaired_name(const QString& decoded_name, QString* error)
{
    bool encoded = false;
    const QByteArray bytes = encode_cp437(decoded_name, &encoded);
    if (!encoded) {
        *error = QStringLiteral("the name has characters outside code page 437");
        return decoded_name;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString repaired = utf8.decode(bytes);
    if (utf8.hasError()) {
        *error = QStringLiteral("the name is not UTF-8");
        return decoded_name;
    }
    return repaired;
}

bool unzip(int fd, const QString& destination, const QStringList& allow_prefixs, const ProgressCallback& callback)
{
    app_log::info("unzip target {}", destination.toStdString());
    Journal journal(destination);
    try {
        const int own_fd = ::dup(fd);
        if (own_fd < 0 || ::lseek(own_fd, 0, SEEK_SET) != 0)
            throw failure(QStringLiteral("cannot read the package"));
        int error_code = 0;
        ZipArchive archive(zip_fdopen(own_fd, ZIP_CHECKCONS, &error_code));
        if (!archive) {
            ::close(own_fd);
            zip_error_t error;
            zip_error_init_with_code(&error, error_code);
            const QString text = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw failure(QStringLiteral("not a zip archive: ") + text);
        }
        const QString canonical_destination = QFileInfo(destination).canonicalFilePath();
        if (canonical_destination.isEmpty())
            throw failure(QStringLiteral("the destination does not exist: ") + destination);
        const zip_int64_t length = zip_get_num_entries(archive.get(), 0);
        zip_int64_t taken = 0;
        for (zip_int64_t index = 0; index < length; ++index) {
            const char* stored = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_STRICT);
            if (!stored)
                throw failure(QStringLiteral("cannot read an entry name: ") +
                              QString::fromUtf8(zip_strerror(archive.get())));
            QString name = QString::fromUtf8(stored);
            if (!allow_prefixs.isEmpty() &&
                std::none_of(allow_prefixs.begin(), allow_prefixs.end(),
                             [&](const QString& prefix) { return name.startsWith(prefix); }))
                continue;
            ++taken;
            QString repair_error;
            name = repaired_name(name, &repair_error);
            if (!repair_error.isEmpty())
                app_log::error("unzip file name encode or decoder error, {}", repair_error.toStdString());
            const QString target = target_inside(destination, canonical_destination, name);
            if (target.isEmpty())
                app_log::error("unzip skips an entry outside the target: {}", name.toStdString());
            else
                unpack_entry(archive.get(), static_cast<zip_uint64_t>(index), name, target, journal);
            if (callback)
                callback(rounded_half_even(50.0 + static_cast<double>(taken) * 100.0 / static_cast<double>(length) / 2.0),
                         QStringLiteral("unziping ") + name);
        }
        journal.commit();
        return true;
    } catch (const std::exception& error) {
        app_log::error("unzip failed, {}", error.what());
        journal.roll_back();
        return false;
    }
}

}  // namespace package_unzip
