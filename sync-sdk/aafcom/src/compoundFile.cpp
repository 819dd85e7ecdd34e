#include "compoundFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace aafcom {
namespace {

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kMiniCutoff = 4096;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kPerSector = kSectorSize / 4;
constexpr std::size_t kHeaderDifat = 109;
constexpr std::uint32_t kMaxSector = 0xFFFFFFFA;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint8_t kStorage = 1;
constexpr std::uint8_t kStream = 2;
constexpr std::uint8_t kRoot = 5;
constexpr std::uint8_t kRed = 0;
constexpr std::uint8_t kBlack = 1;
constexpr std::uint32_t kMaxStreamSize = 0x7FFFFFFF;

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::size_t sectorsFor(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; }

}  // namespace

CompoundFileWriter::CompoundFileWriter(std::FILE* file)
    : file_(file), miniFirst_(kEndOfChain), miniLast_(kEndOfChain) {
    entries_.push_back(Entry{{'R', 'o', 'o', 't', ' ', 'E', 'n', 't', 'r', 'y'}, 10, kRoot, kBlack, kNoStream,
                             kNoStream, kNoStream, kEndOfChain, 0, {}});
    open_.push_back({0, {}});
    // The header is written last, over this placeholder.
    const std::array<std::uint8_t, kSectorSize> zeros{};
    writeRaw(zeros.data(), zeros.size());
}

bool CompoundFileWriter::fail() {
    failed_ = true;
    return false;
}

bool CompoundFileWriter::writeRaw(const void* data, std::size_t size) {
    if (failed_) return false;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) return fail();
    return true;
}

bool CompoundFileWriter::addEntry(std::string_view name, std::uint8_t type, const Clsid& clsid,
                                  std::uint32_t& index) {
    if (failed_ || finished_ || open_.empty()) return fail();
    if (name.empty() || name.size() > sizeof(Entry::name)) return fail();
    for (char c : name) {
        if (c < 0x20 || c > 0x7E || c == '/' || c == '\\' || c == ':' || c == '!') return fail();
    }
    if (entries_.size() >= kMaxSector) return fail();
    Entry e{};
    std::memcpy(e.name, name.data(), name.size());
    e.nameLength = static_cast<std::uint8_t>(name.size());
    e.type = type;
    e.color = kBlack;
    e.left = e.right = e.child = kNoStream;
    e.start = type == kStorage ? 0 : kEndOfChain;
    e.clsid = clsid;
    index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(e);
    open_.back().children.push_back(index);
    return true;
}

bool CompoundFileWriter::openStorage(std::string_view name, const Clsid& clsid) {
    std::uint32_t index = 0;
    if (!addEntry(name, kStorage, clsid, index)) return false;
    open_.push_back({index, {}});
    return true;
}

bool CompoundFileWriter::writeStream(std::string_view name, const std::uint8_t* data, std::size_t size) {
    std::uint32_t index = 0;
    if (size > kMaxStreamSize || !addEntry(name, kStream, Clsid{}, index)) return fail();
    Entry& e = entries_[index];
    e.size = static_cast<std::uint32_t>(size);
    if (size == 0) return true;
    if (size >= kMiniCutoff) return writeSectors(data, size, e.start);

    const std::size_t count = sectorsFor(size, kMiniSectorSize);
    if (miniFat_.size() + count >= kMaxSector) return fail();
    e.start = static_cast<std::uint32_t>(miniFat_.size());
    for (std::size_t i = 1; i < count; ++i) miniFat_.push_back(static_cast<std::uint32_t>(miniFat_.size() + 1));
    miniFat_.push_back(kEndOfChain);
    const std::array<std::uint8_t, kMiniSectorSize> zeros{};
    return appendMini(data, size) && appendMini(zeros.data(), count * kMiniSectorSize - size);
}

bool CompoundFileWriter::closeStorage() {
    if (failed_ || finished_ || open_.size() < 2) return fail();
    if (!linkChildren(open_.back())) return false;
    open_.pop_back();
    return true;
}

// Contiguous sectors at the end of the file, chained in order.
bool CompoundFileWriter::writeSectors(const std::uint8_t* data, std::size_t size, std::uint32_t& first) {
    const std::size_t count = sectorsFor(size, kSectorSize);
    const std::array<std::uint8_t, kSectorSize> zeros{};
    first = static_cast<std::uint32_t>(fat_.size());
    return writeRaw(data, size) && writeRaw(zeros.data(), count * kSectorSize - size) && chainSectors(count);
}

// Chains the last count sectors written, in order.
bool CompoundFileWriter::chainSectors(std::size_t count) {
    if (fat_.size() + count >= kMaxSector) return fail();
    for (std::size_t i = 1; i < count; ++i) fat_.push_back(static_cast<std::uint32_t>(fat_.size() + 1));
    if (count > 0) fat_.push_back(kEndOfChain);
    return true;
}

// The mini stream is a chain of ordinary sectors that may lie between other streams' sectors;
// each one goes to the file as soon as it is full.
bool CompoundFileWriter::appendMini(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t n = std::min(size, miniSector_.size() - miniFill_);
        std::memcpy(miniSector_.data() + miniFill_, data, n);
        miniFill_ += n;
        data += n;
        size -= n;
        if (miniFill_ == miniSector_.size() && !flushMiniSector()) return false;
    }
    return true;
}

bool CompoundFileWriter::flushMiniSector() {
    std::uint32_t sector = 0;
    if (!writeSectors(miniSector_.data(), miniFill_, sector)) return false;
    if (miniLast_ == kEndOfChain) {
        miniFirst_ = sector;
    } else {
        fat_[miniLast_] = sector;
    }
    miniLast_ = sector;
    miniFill_ = 0;
    return true;
}

// Directory order of compound files: shorter names first, then by upper-cased characters.
bool CompoundFileWriter::linkChildren(OpenStorage& storage) {
    auto& kids = storage.children;
    auto less = [this](std::uint32_t a, std::uint32_t b) {
        const Entry& x = entries_[a];
        const Entry& y = entries_[b];
        if (x.nameLength != y.nameLength) return x.nameLength < y.nameLength;
        for (std::size_t i = 0; i < x.nameLength; ++i) {
            const int cx = std::toupper(static_cast<unsigned char>(x.name[i]));
            const int cy = std::toupper(static_cast<unsigned char>(y.name[i]));
            if (cx != cy) return cx < cy;
        }
        return false;
    };
    std::sort(kids.begin(), kids.end(), less);
    for (std::size_t i = 1; i < kids.size(); ++i) {
        if (!less(kids[i - 1], kids[i])) return fail();  // two names a reader cannot tell apart
    }
    if (kids.empty()) return true;
    // A balanced tree from the sorted names; the nodes of an incomplete last level are red,
    // so every path holds the same number of black nodes.
    unsigned levels = 0;
    while ((std::size_t{1} << levels) <= kids.size()) ++levels;
    const bool complete = kids.size() + 1 == (std::size_t{1} << levels);
    entries_[storage.entry].child = buildTree(kids.data(), kids.size(), 0, complete ? levels : levels - 1);
    std::vector<std::uint32_t>().swap(kids);
    return true;
}

std::uint32_t CompoundFileWriter::buildTree(std::uint32_t* first, std::size_t count, unsigned depth,
                                            unsigned redDepth) {
    if (count == 0) return kNoStream;
    const std::size_t middle = count / 2;
    Entry& node = entries_[first[middle]];
    node.color = depth == redDepth && depth > 0 ? kRed : kBlack;
    node.left = buildTree(first, middle, depth + 1, redDepth);
    node.right = buildTree(first + middle + 1, count - middle - 1, depth + 1, redDepth);
    return first[middle];
}

// Written a sector at a time: the directory of a large file is tens of megabytes.
bool CompoundFileWriter::writeDirectory(std::uint32_t& first) {
    constexpr std::size_t perSector = kSectorSize / kEntrySize;
    const std::size_t count = sectorsFor(entries_.size(), perSector);
    first = static_cast<std::uint32_t>(fat_.size());
    std::array<std::uint8_t, kSectorSize> sector;
    for (std::size_t s = 0; s < count; ++s) {
        sector.fill(0);
        for (std::size_t k = 0; k < perSector; ++k) {
            std::uint8_t* at = sector.data() + k * kEntrySize;
            const std::size_t i = s * perSector + k;
            if (i >= entries_.size()) {
                put32(at + 68, kNoStream);
                put32(at + 72, kNoStream);
                put32(at + 76, kNoStream);
                continue;
            }
            const Entry& e = entries_[i];
            for (std::size_t c = 0; c < e.nameLength; ++c) put16(at + 2 * c, static_cast<std::uint8_t>(e.name[c]));
            put16(at + 64, static_cast<std::uint16_t>(2 * (e.nameLength + 1)));
            at[66] = e.type;
            at[67] = e.color;
            put32(at + 68, e.left);
            put32(at + 72, e.right);
            put32(at + 76, e.child);
            if (e.type != kStream) std::memcpy(at + 80, e.clsid.data(), e.clsid.size());
            put32(at + 116, e.start);
            put32(at + 120, e.size);
        }
        if (!writeRaw(sector.data(), sector.size())) return false;
    }
    return chainSectors(count);
}

// A table of sector numbers in sectors of their own; the unused tail is free.
bool CompoundFileWriter::writeTable(const std::vector<std::uint32_t>& table, std::uint32_t& first,
                                    std::uint32_t& sectors) {
    const std::size_t count = sectorsFor(table.size(), kPerSector);
    first = count > 0 ? static_cast<std::uint32_t>(fat_.size()) : kEndOfChain;
    sectors = static_cast<std::uint32_t>(count);
    std::array<std::uint8_t, kSectorSize> sector;
    for (std::size_t s = 0; s < count; ++s) {
        sector.fill(0xFF);
        for (std::size_t k = 0; k < kPerSector && s * kPerSector + k < table.size(); ++k) {
            put32(sector.data() + 4 * k, table[s * kPerSector + k]);
        }
        if (!writeRaw(sector.data(), sector.size())) return false;
    }
    return chainSectors(count);
}

bool CompoundFileWriter::finish(const Clsid& rootClsid, const Clsid& headerClsid) {
    if (failed_ || finished_ || open_.size() != 1) return fail();
    if (!linkChildren(open_.back())) return false;
    open_.clear();
    finished_ = true;
    if (miniFill_ > 0) {
        std::fill(miniSector_.begin() + static_cast<std::ptrdiff_t>(miniFill_), miniSector_.end(), 0);
        miniFill_ = miniSector_.size();
        if (!flushMiniSector()) return false;
    }
    Entry& root = entries_.front();
    root.clsid = rootClsid;
    root.start = miniFirst_;
    if (miniFat_.size() * kMiniSectorSize > kMaxStreamSize) return fail();
    root.size = static_cast<std::uint32_t>(miniFat_.size() * kMiniSectorSize);

    std::uint32_t directory = 0;
    std::uint32_t miniFatFirst = 0;
    std::uint32_t miniFatSectors = 0;
    if (!writeDirectory(directory) || !writeTable(miniFat_, miniFatFirst, miniFatSectors)) return false;

    // The allocation table lists its own sectors and those of the DIFAT that points to them.
    const std::size_t data = fat_.size();
    std::size_t fatSectors = 0;
    std::size_t difatSectors = 0;
    for (;;) {
        const std::size_t fat = sectorsFor(data + fatSectors + difatSectors, kPerSector);
        const std::size_t difat = fat > kHeaderDifat ? sectorsFor(fat - kHeaderDifat, kPerSector - 1) : 0;
        if (fat == fatSectors && difat == difatSectors) break;
        fatSectors = fat;
        difatSectors = difat;
    }
    if (data + fatSectors + difatSectors >= kMaxSector) return fail();
    std::vector<std::uint32_t> fatIds(fatSectors);
    for (std::size_t i = 0; i < fatSectors; ++i) fatIds[i] = static_cast<std::uint32_t>(data + i);
    fat_.insert(fat_.end(), fatSectors, kFatSector);
    fat_.insert(fat_.end(), difatSectors, kDifatSector);
    fat_.resize(fatSectors * kPerSector, kFree);
    for (std::size_t i = 0; i < fat_.size(); ++i) {
        std::uint8_t value[4];
        put32(value, fat_[i]);
        if (!writeRaw(value, sizeof value)) return false;
    }
    const std::uint32_t difatFirst =
        difatSectors > 0 ? static_cast<std::uint32_t>(data + fatSectors) : kEndOfChain;
    for (std::size_t d = 0; d < difatSectors; ++d) {
        std::array<std::uint8_t, kSectorSize> sector;
        sector.fill(0xFF);
        for (std::size_t i = 0; i < kPerSector - 1; ++i) {
            const std::size_t at = kHeaderDifat + d * (kPerSector - 1) + i;
            if (at < fatIds.size()) put32(sector.data() + 4 * i, fatIds[at]);
        }
        put32(sector.data() + kSectorSize - 4,
              d + 1 < difatSectors ? static_cast<std::uint32_t>(difatFirst + d + 1) : kEndOfChain);
        if (!writeRaw(sector.data(), sector.size())) return false;
    }

    std::array<std::uint8_t, kSectorSize> header;
    header.fill(0);
    const std::uint8_t magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), magic, sizeof magic);
    std::memcpy(header.data() + 8, headerClsid.data(), headerClsid.size());
    put16(header.data() + 24, 0x003E);  // minor version
    put16(header.data() + 26, 3);       // major version: 512-byte sectors
    put16(header.data() + 28, 0xFFFE);  // byte order
    put16(header.data() + 30, 9);       // sector shift
    put16(header.data() + 32, 6);       // mini sector shift
    put32(header.data() + 44, static_cast<std::uint32_t>(fatSectors));
    put32(header.data() + 48, directory);
    put32(header.data() + 56, static_cast<std::uint32_t>(kMiniCutoff));
    put32(header.data() + 60, miniFatFirst);
    put32(header.data() + 64, miniFatSectors);
    put32(header.data() + 68, difatFirst);
    put32(header.data() + 72, static_cast<std::uint32_t>(difatSectors));
    for (std::size_t i = 0; i < kHeaderDifat; ++i) {
        put32(header.data() + 76 + 4 * i, i < fatIds.size() ? fatIds[i] : kFree);
    }
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return fail();
    return writeRaw(header.data(), header.size());
}

}  // namespace aafcom
