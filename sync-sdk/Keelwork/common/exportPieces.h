// The temporary files and folders an export makes on its way to its target (a ".part" file, a
// staging folder, an audio folder not yet published with its timeline), kept in one
// process-wide register from the moment each is made until its owner removes it or puts it in
// place. A process that has to end before an export has finished removes them all with
// discardAll, so that the export's folder holds the old file or nothing, never a piece.
//
// Threads: every function may be called from any thread. A piece is made while the register is
// locked, so that none is made once discardAll has run; publishing takes the lock only to mark
// and unmark, never for the rename itself, so that a slow rename never holds discardAll up.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace export_pieces {

// Makes a piece and registers it: make creates it (an exclusive open, mkdir or mkdtemp), puts its
// path into path and returns true on success. When the process is ending nothing is made, errno
// is ECANCELED and the result is false. A folder is removed with everything in it.
// publishedBy names the file whose rename onto the target publishes the export together with
// the folder, which then stays (empty for a piece that never stays).
bool make(bool isFolder, std::string& path, const std::function<bool(std::string& path)>& create,
          const std::string& publishedBy = {});

// The owner removed the piece or moved it into place: it is no longer the register's.
void forget(const std::string& path);

// Around the rename that publishes a folder made with publishedBy. beginPublish is false when
// the process is ending: then nothing may be published. endPublish(true) gives the folder up to
// the export; endPublish(false) keeps it registered.
bool beginPublish(const std::string& folder);
void endPublish(const std::string& folder, bool published);

// For a process that ends before its exports have: from here on nothing is made or published,
// and every registered piece is removed, except a folder whose export was published in the
// meantime. Waits at most patience for a piece being made; false when the register could not
// be taken in time (nothing is removed then). removed receives the pieces this call removed,
// not those their owner had already put in place or removed.
bool discardAll(std::chrono::milliseconds patience, std::vector<std::string>& removed);

}  // namespace export_pieces
