// Writes a Microsoft compound file (major version 3, 512-byte sectors, 64-byte mini sectors)
// in one pass. Streams go to the file as soon as they are written, small ones packed into
// the mini stream; the directory, the allocation tables and the header follow at the end.
// What stays in memory is one small record per directory entry and four bytes per sector,
// never stream contents, so time and memory grow linearly with the entries.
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
    // characters other than / \ : !, unique within their storage. A stream is written whole.
    // Every call answers false once anything has failed.
    bool openStorage(std::string_view name, const Clsid& clsid);
    bool writeStream(std::string_view name, const std::uint8_t* data, std::size_t size);
    bool closeStorage();
    // Closes the root storage, writes what is left and the header (whose CLSID field holds
    // headerClsid). The file is complete when this answers true; it flushes nothing.
    bool finish(const Clsid& rootClsid, const Clsid& headerClsid);

private:
    struct Entry {
        char name[31];
        std::uint8_t nameLength;
        std::uint8_t type;
        std::uint8_t color;
        std::uint32_t left;
        std::uint32_t right;
        std::uint32_t child;
        std::uint32_t start;
        std::uint32_t size;
        Clsid clsid;
    };
    struct OpenStorage {
        std::uint32_t entry;
        std::vector<std::uint32_t> children;
    };

    bool addEntry(std::string_view name, std::uint8_t type, const Clsid& clsid, std::uint32_t& index);
    bool linkChildren(OpenStorage& storage);
    std::uint32_t buildTree(std::uint32_t* first, std::size_t count, unsigned depth, unsigned redDepth);
    bool writeRaw(const void* data, std::size_t size);
    bool writeSectors(const std::uint8_t* data, std::size_t size, std::uint32_t& first);
    bool chainSectors(std::size_t count);
    bool appendMini(const std::uint8_t* data, std::size_t size);
    bool flushMiniSector();
    bool writeTable(const std::vector<std::uint32_t>& table, std::uint32_t& first, std::uint32_t& sectors);
    bool writeDirectory(std::uint32_t& first);
    bool fail();

    std::FILE* file_;
    bool failed_ = false;
    bool finished_ = false;
    std::vector<Entry> entries_;
    std::vector<OpenStorage> open_;
    std::vector<std::uint32_t> fat_;  // one entry per sector written so far
    std::vector<std::uint32_t> miniFat_;
    std::array<std::uint8_t, 512> miniSector_{};
    std::size_t miniFill_ = 0;
    std::uint32_t miniFirst_;
    std::uint32_t miniLast_;
};

}  // namespace aafcom
