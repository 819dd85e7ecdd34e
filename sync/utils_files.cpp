// Media-file tests by name, unique target names and the small checks of the feedback form.
#include "utils.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace utils {

namespace {

// The last component of a path; a trailing separator does not count.
QString file_name_of(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Index of the dot that begins the extension of a file name, or -1. Leading dots never do.
qsizetype extension_dot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    qsizetype first_other = 0;
    while (first_other < name.size() && name[first_other] == QLatin1Char('.'))
        ++first_other;
    return dot > first_other ? dot : -1;
}

template <std::size_t N>
bool has_extension(const QString& filepath, const char* const (&extensions)[N])
{
    const QString name = file_name_of(filepath);
    if (name.startsWith(QLatin1Char('.')))
        return false;
    const qsizetype dot = extension_dot(name);
    if (dot < 0 || dot == name.size() - 1)
        return false;
    const QString extension = name.mid(dot).toLower();
    for (const char* known : extensions)
        if (extension == QLatin1String(known))
            return true;
    return false;
}

}  // namespace

bool is_video_file(const QString& filepath) { return has_extension(filepath, VIDEO_EXTENSIONS); }
bool is_audio_file(const QString& filepath) { return has_extension(filepath, AUDIO_EXTENSIONS); }
bool is_media_file(const QString& filepath) { return is_video_file(filepath) || is_audio_file(filepath); }

QString generate_unique_file_name(const QString& file_name)
{
    const qsizetype component = file_name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = extension_dot(file_name.mid(component));
    const QString base = dot < 0 ? file_name : file_name.left(component + dot);
    const QString extension = dot < 0 ? QString() : file_name.mid(component + dot);
    QString candidate = file_name;
    // Any kind of entry counts as taken; links are followed, unreadable ones count as free.
    for (qulonglong counter = 1; QFileInfo::exists(candidate); ++counter)
        candidate = base + QLatin1Char('(') + QString::number(counter) + QLatin1Char(')') + extension;
    return candidate;
}

bool validate_email(const QString& email)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    return pattern.match(email).hasMatch();
}

int product_id() { return 4; }

}  // namespace utils
