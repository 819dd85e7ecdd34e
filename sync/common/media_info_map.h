// Imported files by source path, iterated in the order their paths were first stored: storing
// under a known path replaces the record and keeps its place. No lock of its own.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class MediaFileInfo;

class MediaInfoMap {
public:
    using Record = std::shared_ptr<const MediaFileInfo>;
    using Entry = std::pair<QString, Record>;

    void insert(const QString& path, Record record);
    // nullptr when the path is not stored.
    Record value(const QString& path) const;
    bool contains(const QString& path) const { return _index.contains(path); }
    // Drops the listed paths that are stored; the others keep their order.
    void remove(const QStringList& paths);

    bool empty() const { return _entries.empty(); }
    std::size_t size() const { return _entries.size(); }
    const std::vector<Entry>& entries() const { return _entries; }

private:
    std::vector<Entry> _entries;
    QHash<QString, std::size_t> _index;
};
