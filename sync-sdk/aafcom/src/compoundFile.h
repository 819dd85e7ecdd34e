// Writes a Microsoft compound file (major version 3, 512-byte sectors, 64-byte mini sectors)
// in one pass. Streams go to the file as soon as they are written, small ones packed into
// the mini stream; a storage's directory entries go out when it closes, numbered in name
// order; the allocation tables and the header follow at the end. Memory holds the entries
// of the storages still open and four bytes per sector, never stream contents, so time and
// memory grow linearly with the entries.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace aafcom {

class CompoundFileWriter {
public:
    using Clsid = std::array<std::uint8_t, 16>;

    // file: empty, open for writing, positioned at its start; the caller keeps owning it.
    explicit CompoundFileWriter(std::FILE* file);
    CompoundFileWriter(const CompoundFileWriter&) = delete;
    CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;

    // Storages nest depth first: a storage or stream is made inside the storage opened last
    // and not yet closed (the root storage at first). Names are 1..31 printable ASCII
    // characters other than / \ : !, unique within their storage regardless of letter case.
    // A stream is written whole. Every call answers false once anything has failed.
    bool openStorage(std::string_view name, const Clsid& clsid);
    bool writeStream(std::string_view name, const std::uint8_t* data, std::size_t size);
    bool closeStorage();
    // Closes the root storage, writes what is left and the header (whose CLSID field holds
    // headerClsid). The file is complete when this answers true; the caller syncs it.
    bool finish(const Clsid& rootClsid, const Clsid& headerClsid);

private:
    static constexpr std::size_t kSectorSize = 512;

    // A directory entry that gets its number when its storage closes.
    struct Entry {
        char name[31];
        std::uint8_t nameLength;
        std::uint8_t type;
        std::uint32_t child;
        std::uint32_t start;
        std::uint32_t size;
        Clsid clsid;
    };
    using Sector = std::array<std::uint8_t, kSectorSize>;

    bool addEntry(std::string_view name, std::uint8_t type, const Clsid& clsid);
    bool numberChildren(std::vector<Entry>& children, std::uint32_t& root);
    std::size_t buildTree(std::size_t first, std::size_t count, unsigned depth, unsigned redDepth);
    void emitEntry(std::uint32_t index, const Entry& e, std::uint32_t left, std::uint32_t right,
                   std::uint8_t color);
    bool writeRaw(const void* data, std::size_t size);
    bool writeSectors(const std::uint8_t* data, std::size_t size, std::uint32_t& first);
    bool chainSectors(std::size_t count);
    bool appendToChain(const Sector& sector, std::uint32_t& first, std::uint32_t& last);
    bool appendMini(const std::uint8_t* data, std::size_t size);
    bool fail();

    std::FILE* file_;
    bool failed_ = false;
    bool finished_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t syncRequested_ = 0;
    // Children of each open storage, the root first; lists past depth_ keep their room for
    // the storages still to come.
    std::vector<std::vector<Entry>> open_;
    std::size_t depth_ = 1;
    std::uint32_t nextIndex_ = 1;           // 0 is the root entry
    std::vector<std::size_t> left_, right_; // scratch of buildTree, by position
    std::vector<std::uint8_t> color_;
    Sector firstDirectorySector_;           // holds the root entry, written last
    Sector directorySector_;
    std::uint32_t directoryFirst_;          // chain of the directory from its second sector
    std::uint32_t directoryLast_;
    std::vector<std::uint32_t> fat_;        // one entry per sector written so far
    std::vector<std::uint32_t> miniFat_;
    Sector miniSector_{};
    std::size_t miniFill_ = 0;
    std::uint32_t miniFirst_;
    std::uint32_t miniLast_;
};

}  // namespace aafcom
