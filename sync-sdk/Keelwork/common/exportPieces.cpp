#include "common/exportPieces.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace export_pieces {
namespace {

struct Piece {
    std::string path;
    bool isFolder = false;
    std::string publishedBy;
    bool publishing = false;
};

struct Register {
    // A plain mutex, tried in steps where patience is needed: thread sanitizers see neither the
    // timed lock of a timed_mutex nor, through it, the lock it guards.
    std::mutex mutex;
    bool ending = false;        // guarded by mutex
    std::vector<Piece> pieces;  // guarded by mutex
};

// Never destroyed: a thread still writing may reach it while the process's static objects go.
Register& pieces() {
    static Register* kept = new Register;
    return *kept;
}

std::vector<Piece>::iterator find(std::vector<Piece>& list, const std::string& path) {
    for (auto at = list.begin(); at != list.end(); ++at) {
        if (at->path == path) return at;
    }
    return list.end();
}

// A writer may still be adding to a folder while it goes: a few rounds take what came late.
// Once the folder itself is gone, nothing more can be made inside it. True when this call
// removed it (false when it was not there, or could not be removed).
bool removeFolder(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return false;
    for (int round = 0; round < 8; ++round) {
        std::filesystem::remove_all(path, error);
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return true;
    }
    return false;
}

bool lockWithin(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

bool make(bool isFolder, std::string& path, const std::function<bool(std::string& path)>& create,
          const std::string& publishedBy) {
    Register& kept = pieces();
    std::lock_guard lock(kept.mutex);
    if (kept.ending) {
        errno = ECANCELED;
        return false;
    }
    if (!create(path)) return false;
    kept.pieces.push_back({path, isFolder, publishedBy, false});
    return true;
}

void forget(const std::string& path) {
    Register& kept = pieces();
    std::lock_guard lock(kept.mutex);
    const auto at = find(kept.pieces, path);
    if (at != kept.pieces.end()) kept.pieces.erase(at);
}

bool beginPublish(const std::string& folder) {
    Register& kept = pieces();
    std::lock_guard lock(kept.mutex);
    if (kept.ending) return false;
    const auto at = find(kept.pieces, folder);
    if (at != kept.pieces.end()) at->publishing = true;
    return true;
}

void endPublish(const std::string& folder, bool published) {
    Register& kept = pieces();
    std::lock_guard lock(kept.mutex);
    const auto at = find(kept.pieces, folder);
    if (at == kept.pieces.end()) return;
    if (published) {
        kept.pieces.erase(at);
    } else {
        at->publishing = false;
    }
}

bool discardAll(std::chrono::milliseconds patience, std::vector<std::string>& removed) {
    Register& kept = pieces();
    std::unique_lock lock(kept.mutex, std::defer_lock);
    if (!lockWithin(lock, patience)) return false;
    kept.ending = true;
    for (const Piece& piece : kept.pieces) {
        if (piece.publishing && !piece.publishedBy.empty()) {
            // Removing the file that publishes the folder decides the race with its rename: gone
            // already means it was published, and the folder belongs to the export now.
            if (::unlink(piece.publishedBy.c_str()) != 0 && errno == ENOENT) continue;
        }
        // A piece already gone was put in place by its owner (a part file renamed onto its
        // target): nothing of it was lost, so it is not named.
        const bool gone = piece.isFolder ? removeFolder(piece.path) : ::unlink(piece.path.c_str()) == 0;
        if (gone) removed.push_back(piece.path);
    }
    kept.pieces.clear();
    return true;
}

}  // namespace export_pieces
