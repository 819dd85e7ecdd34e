/*
 * Turns a drag or a drop into a flat list of distinct local paths. drag_enter() looks only at
 * whether URLs are present; drop() reads them through collect_paths(), which sends folders to
 * walk() and keeps other paths as they are. Sets remove duplicates on the way, so the resulting
 * order is unspecified.
 */
#include "avlist/drag_drop_mixin.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <dirent.h>

namespace drag_drop {

namespace {

// The root folder already ends in a slash: "/" and "a" give "/a", while "/m" and "a" give "/m/a".
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Top-down walk adding every entry that is not a folder; links to folders inside the tree are
// neither followed nor added, unreadable folders add nothing. An explicit stack keeps very deep
// trees off the call stack.
void walk(const QString& root, QSet<QString>& paths)
{
    QStringList folders{root};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        const QByteArray encoded = QFile::encodeName(folder);
        DIR* dir = opendir(encoded.constData());
        if (!dir)
            continue;
        QStringList sub_folders;
        while (const dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            // Every folder lists itself and its parent; following either would keep the walk from
            // ending.
            if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
                continue;
            const QString path = joined(folder, QFile::decodeName(name));
            const QByteArray entry_path = QFile::encodeName(path);
            struct stat own {};
            // lstat() describes a link itself, not its target. An entry that cannot be examined is
            // still kept as a path.
            if (lstat(entry_path.constData(), &own) != 0) {
                paths.insert(path);
                continue;
            }
            if (S_ISDIR(own.st_mode)) {
                sub_folders.append(path);
                continue;
            }
            if (S_ISLNK(own.st_mode)) {
                struct stat target {};
                // A link whose target is missing fails here and is therefore added like a file.
                if (stat(entry_path.constData(), &target) == 0 && S_ISDIR(target.st_mode))
                    continue;
            }
            paths.insert(path);
        }
        closedir(dir);
        // Reversed so that the stack visits sub-folders in the order they were read.
        for (auto it = sub_folders.crbegin(); it != sub_folders.crend(); ++it)
            folders.append(*it);
    }
}

}  // namespace

void drag_enter(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->accept();
    else
        event->ignore();
}

QStringList collect_paths(const QMimeData* mime)
{
    // Equal URLs collapse first, so a folder named twice is walked once.
    QSet<QUrl> urls;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            urls.insert(url);
    QSet<QString> paths;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir())
            walk(path, paths);
        else
            paths.insert(path);
    }
    return QStringList(paths.cbegin(), paths.cend());
}

void drop(QObject* receiver, QDropEvent* event, std::function<void(const QStringList&)> emit_dropped)
{
    // Read now, because the mime data belongs to the event and may be gone when the timer fires.
    const QStringList paths = collect_paths(event->mimeData());
    event->accept();
    QTimer::singleShot(1, receiver, [emit_dropped = std::move(emit_dropped), paths] { emit_dropped(paths); });
}

}  // namespace drag_drop
