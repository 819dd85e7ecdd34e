/*
 * Keeps records in a vector for order and a hash from path to vector position for lookup; insert
 * and remove keep both in step.
 */
#include "common/media_info_map.h"

#include <algorithm>

void MediaInfoMap::insert(const QString& path, Record record)
{
    const auto it = _index.constFind(path);
    if (it != _index.constEnd()) {
        _entries[*it].second = std::move(record);
        return;
    }
    _index.insert(path, _entries.size());
    _entries.emplace_back(path, std::move(record));
}

MediaInfoMap::Record MediaInfoMap::value(const QString& path) const
{
    const auto it = _index.constFind(path);
    return it == _index.constEnd() ? nullptr : _entries[*it].second;
}

void MediaInfoMap::remove(const QStringList& paths)
{
    bool removed = false;
    for (const QString& path : paths) {
        // The removal stands first so that it runs for every path, even once removed is true.
        removed = _index.remove(path) || removed;
    }
    if (!removed) {
        return;
    }
    std::erase_if(_entries, [this](const Entry& entry) { return !_index.contains(entry.first); });
    // Erasing shifts positions: dropping the first of three entries moves the others from 1 and 2
    // to 0 and 1.
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        _index[_entries[i].first] = i;
    }
}
