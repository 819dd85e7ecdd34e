// Runs a piece of a test in a forked child in which a folder has run out of space: a small
// tmpfs mounted over it in a private mount namespace where the system allows that (root),
// else a file size limit that makes every write past a few hundred bytes fail. What the
// body sees of the folder exists only in the child, so it checks there and answers in text.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/childProcess.h"
#include "support/testSupport.h"

namespace keelwork_test {

namespace full_disk_detail {

inline bool mountSmallTmpfs(const std::filesystem::path& folder) {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// Fills the tmpfs to the last byte with one file.
inline void fill(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

}  // namespace full_disk_detail

// The name of the file that fills the tmpfs; bodies leave it out of what they report.
inline const char* kFillerName = ".filler";

// prepare puts the folder's existing content in place (before the space runs out).
inline ChildResult withFullDisk(const std::filesystem::path& folder, const std::function<void()>& prepare,
                                const std::function<std::string()>& body) {
    return runInChild([&] {
        if (full_disk_detail::mountSmallTmpfs(folder)) {
            prepare();
            full_disk_detail::fill(folder / kFillerName);
        } else {
            prepare();
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit limit{256, 256};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        return body();
    });
}

// What a child answers when the system allows no private mount (not root).
inline const char* kNoMount = "no private mount";

// Runs body in a forked child in which folder is a read-only file system: an empty tmpfs
// mounted read-only over it in a private mount namespace. Answers kNoMount where the system
// refuses (root ignores permission bits, so only a read-only mount fails a write for root).
inline ChildResult withReadOnlyFolder(const std::filesystem::path& folder, const std::function<std::string()>& body) {
    return runInChild([&] {
        const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        return mounted ? body() : std::string(kNoMount);
    });
}

// The folder's files, sorted, as "name " or "name=old " for one that holds oldContent
// (the filler left out), so a child can report what a failed save left behind.
inline std::string folderContents(const std::filesystem::path& folder, const std::string& oldContent) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == kFillerName) continue;
        names.push_back(name + (readFile(entry.path()) == oldContent ? "=old" : ""));
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names) text += name + " ";
    return text;
}

}  // namespace keelwork_test
