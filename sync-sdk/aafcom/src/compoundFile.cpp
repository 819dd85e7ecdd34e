/*
 * Writes a compound file in one forward pass: a placeholder header, stream data as it arrives,
 * then the directory start, allocation tables and real header. openStorage and closeStorage calls
 * must nest; open_ holds the pending entries of each open level, and closing a level numbers them,
 * emits them and links their tree to the parent's entry. Small streams share a mini stream, larger
 * ones get sectors of their own. fat_ and miniFat_ grow alongside the data and stay in memory
 * until finish, which must be called with only the root level open. The first failure sets
 * failed_, which stops all later writing.
 */
#include "compoundFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

namespace aafcom {
namespace {

constexpr std::size_t kMiniSectorSize = 64;
// Streams of at least this size get full sectors, smaller ones go to the mini stream. The header
// stores the same number, because readers use it to decide which table a stream's start refers to.
constexpr std::size_t kMiniCutoff = 4096;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kEntriesPerSector = 4;
constexpr std::size_t kPerSector = 128;  // sector numbers in one sector
// The header's list of allocation table sectors starts at byte 76 and fills the sector: 76 + 109 *
// 4 = 512.
constexpr std::size_t kHeaderDifat = 109;
// Numbers from here up are reserved or markers like those below, so each table must stay shorter
// than this.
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
// Limits a single stream and also the mini stream as a whole.
constexpr std::uint32_t kMaxStreamSize = 0x7FFFFFFF;
// Written data is handed to the kernel for write-back in steps of this size, so that the
// caller's final sync finds little left to do.
constexpr std::uint64_t kWriteBackStep = 8u << 20;

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Rounds up: 513 bytes in units of 512 give 2, and 0 bytes give 0.
std::size_t sectorsFor(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; }

// Unused directory entries are zero but for their three links.
void fillUnusedEntries(std::array<std::uint8_t, 512>& sector) {
    sector.fill(0);
    // The links at 68, 72 and 76 are left, right and child, as in emitEntry. Zero would be a valid
    // number there, that of the root entry.
    for (std::size_t k = 0; k < kEntriesPerSector; ++k) {
        for (std::size_t link : {68, 72, 76}) put32(sector.data() + k * kEntrySize + link, kNoStream);
    }
}

// Names are ASCII here, so upper-casing them is the simple kind in every locale.
int upper(char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Directory order of compound files: shorter names first, then by upper-cased characters.
template <typename E>
int compareNames(const E& x, const E& y) {
    // Length decides before any character does, so "B" sorts before "AA". Names that differ only
    // in case compare as equal.
    if (x.nameLength != y.nameLength) return x.nameLength < y.nameLength ? -1 : 1;
    for (std::size_t i = 0; i < x.nameLength; ++i) {
        const int cx = upper(x.name[i]);
        const int cy = upper(y.name[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return 0;
}

}  // namespace

CompoundFileWriter::CompoundFileWriter(std::FILE* file)
    : file_(file), directoryFirst_(kEndOfChain), directoryLast_(kEndOfChain), miniFirst_(kEndOfChain),
      miniLast_(kEndOfChain) {
    open_.resize(1);
    fillUnusedEntries(firstDirectorySector_);
    fillUnusedEntries(directorySector_);
    // The header is written last, over this placeholder.
    const Sector zeros{};
    // Sector numbers start after the header, so the next sector written is number 0, matching the
    // still empty fat_.
    writeRaw(zeros.data(), zeros.size());
}

bool CompoundFileWriter::fail() {
    failed_ = true;
    return false;
}

bool CompoundFileWriter::writeRaw(const void* data, std::size_t size) {
    if (failed_) return false;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) return fail();
    written_ += size;
#ifdef __linux__
    // The stdio buffer has to be flushed first, since the kernel can only write back data it has
    // received. The request merely starts write-back, so its result is not checked.
    if (written_ - syncRequested_ >= kWriteBackStep && std::fflush(file_) == 0) {
        ::sync_file_range(fileno(file_), static_cast<off_t>(syncRequested_),
                          static_cast<off_t>(written_ - syncRequested_), SYNC_FILE_RANGE_WRITE);
        syncRequested_ = written_;
    }
#endif
    return true;
}

bool CompoundFileWriter::addEntry(std::string_view name, std::uint8_t type, const Clsid& clsid) {
    if (failed_ || finished_) return false;
    // A bad name fails the whole writer, not just this entry. The format reserves the four
    // punctuation characters tested below.
    if (name.empty() || name.size() > sizeof(Entry::name)) return fail();
    for (char c : name) {
        if (c < 0x20 || c > 0x7E || c == '/' || c == '\\' || c == ':' || c == '!') return fail();
    }
    Entry e{};
    std::memcpy(e.name, name.data(), name.size());
    e.nameLength = static_cast<std::uint8_t>(name.size());
    e.type = type;
    e.child = kNoStream;
    // A stream without data keeps this end marker; writeStream replaces it only when there are
    // bytes to store.
    e.start = type == kStorage ? 0 : kEndOfChain;
    e.clsid = clsid;
    // The entry waits in memory because its number depends on its place in name order, known only
    // when the storage closes.
    open_[depth_ - 1].push_back(e);
    return true;
}

bool CompoundFileWriter::openStorage(std::string_view name, const Clsid& clsid) {
    if (!addEntry(name, kStorage, clsid)) return false;
    // Levels left over from closed storages are reused, so a new one is added only when the
    // nesting gets deeper than before.
    if (open_.size() == depth_) open_.emplace_back();
    open_[depth_++].clear();
    return true;
}

bool CompoundFileWriter::writeStream(std::string_view name, const std::uint8_t* data, std::size_t size) {
    if (size > kMaxStreamSize) return fail();
    if (!addEntry(name, kStream, Clsid{})) return false;
    // This reference stays valid because nothing is added to the list before the method returns.
    Entry& e = open_[depth_ - 1].back();
    e.size = static_cast<std::uint32_t>(size);
    if (size == 0) return true;
    if (size >= kMiniCutoff) return writeSectors(data, size, e.start);

    const std::size_t count = sectorsFor(size, kMiniSectorSize);
    if (miniFat_.size() + count >= kMaxSector) return fail();
    e.start = static_cast<std::uint32_t>(miniFat_.size());
    // Each entry names the one after it. With 5 mini sectors in use, a 100-byte stream takes 2: it
    // starts at 5, entry 5 holds 6, and entry 6 ends the chain. The data is then padded with 28
    // zero bytes.
    for (std::size_t i = 1; i < count; ++i) miniFat_.push_back(static_cast<std::uint32_t>(miniFat_.size() + 1));
    miniFat_.push_back(kEndOfChain);
    const std::array<std::uint8_t, kMiniSectorSize> zeros{};
    return appendMini(data, size) && appendMini(zeros.data(), count * kMiniSectorSize - size);
}

bool CompoundFileWriter::closeStorage() {
    if (failed_ || finished_ || depth_ < 2) return fail();
    std::uint32_t root = kNoStream;
    if (!numberChildren(open_[depth_ - 1], root)) return false;
    --depth_;
    // The closed storage is the last entry of its parent, because nothing can be added to the
    // parent while a child is open.
    open_[depth_ - 1].back().child = root;
    return true;
}

// Contiguous sectors at the end of the file, chained in order.
bool CompoundFileWriter::writeSectors(const std::uint8_t* data, std::size_t size, std::uint32_t& first) {
    const std::size_t count = sectorsFor(size, kSectorSize);
    const Sector zeros{};
    // fat_ has one entry for each sector written after the header, so its size is the number of
    // the next sector. It must be read before chainSectors extends the table.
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

// Adds one sector to a chain whose sectors may lie between other streams' sectors.
bool CompoundFileWriter::appendToChain(const Sector& sector, std::uint32_t& first, std::uint32_t& last) {
    std::uint32_t at = 0;
    if (!writeSectors(sector.data(), sector.size(), at)) return false;
    if (last == kEndOfChain) {
        first = at;
    } else {
        // The new sector is already marked as the end of the chain, so only its predecessor
        // changes. If the last sector was 3 and the new one is 9, entry 3 now holds 9.
        fat_[last] = at;
    }
    last = at;
    return true;
}

// The mini stream goes to the file a sector at a time, as soon as each one is full.
bool CompoundFileWriter::appendMini(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t n = std::min(size, miniSector_.size() - miniFill_);
        std::memcpy(miniSector_.data() + miniFill_, data, n);
        miniFill_ += n;
        data += n;
        size -= n;
        if (miniFill_ == miniSector_.size()) {
            if (!appendToChain(miniSector_, miniFirst_, miniLast_)) return false;
            miniFill_ = 0;
        }
    }
    return true;
}

// Gives the entries of a closing storage consecutive numbers in name order and writes them,
// linked as a balanced tree; root receives the number of the tree's top.
bool CompoundFileWriter::numberChildren(std::vector<Entry>& children, std::uint32_t& root) {
    root = kNoStream;
    if (children.empty()) return true;
    // Readers search the tree by name, so its order must be the format's own.
    std::sort(children.begin(), children.end(),
              [](const Entry& a, const Entry& b) { return compareNames(a, b) < 0; });
    for (std::size_t i = 1; i < children.size(); ++i) {
        if (compareNames(children[i - 1], children[i]) == 0) return fail();  // a reader could not tell them apart
    }
    const std::size_t n = children.size();
    if (nextIndex_ + n >= kMaxSector) return fail();
    // The value n stands for "no child" and becomes kNoStream in link.
    left_.assign(n, n);
    right_.assign(n, n);
    color_.assign(n, kBlack);
    // Nodes on an incomplete last level are red, so every path holds as many black nodes.
    unsigned levels = 0;
    while ((std::size_t{1} << levels) <= n) ++levels;
    const bool complete = n + 1 == (std::size_t{1} << levels);
    // With 5 entries there are 3 levels and the last is incomplete, so depth 2 is red: entry 2 is
    // the top, 1 and 4 are its children, and 0 and 3 are red. With 7 entries the tree is full and
    // the red depth, 3, is never reached.
    const std::size_t top = buildTree(0, n, 0, complete ? levels : levels - 1);
    const std::uint32_t base = nextIndex_;
    auto link = [&](std::size_t at) { return at == n ? kNoStream : static_cast<std::uint32_t>(base + at); };
    // Child storages closed earlier, so their child links are already set when their entries are
    // written here.
    for (std::size_t i = 0; i < n; ++i) emitEntry(base + i, children[i], link(left_[i]), link(right_[i]), color_[i]);
    nextIndex_ += static_cast<std::uint32_t>(n);
    children.clear();
    root = link(top);
    // emitEntry returns nothing, so a failed directory write shows up only in failed_.
    return !failed_;
}

std::size_t CompoundFileWriter::buildTree(std::size_t first, std::size_t count, unsigned depth, unsigned redDepth) {
    // left_ was sized to n by numberChildren, so its size is the "no child" value.
    if (count == 0) return left_.size();
    const std::size_t middle = first + count / 2;
    color_[middle] = depth == redDepth && depth > 0 ? kRed : kBlack;
    left_[middle] = buildTree(first, middle - first, depth + 1, redDepth);
    right_[middle] = buildTree(middle + 1, first + count - middle - 1, depth + 1, redDepth);
    return middle;
}

// Entries arrive in number order; the first sector (with the root) stays until the end.
void CompoundFileWriter::emitEntry(std::uint32_t index, const Entry& e, std::uint32_t left, std::uint32_t right,
                                   std::uint8_t color) {
    // Entries 0 to 3 stay in memory because entry 0, the root, needs values that only finish
    // knows.
    Sector& sector = index < kEntriesPerSector ? firstDirectorySector_ : directorySector_;
    std::uint8_t* at = sector.data() + (index % kEntriesPerSector) * kEntrySize;
    std::memset(at, 0, kEntrySize);
    for (std::size_t c = 0; c < e.nameLength; ++c) put16(at + 2 * c, static_cast<std::uint8_t>(e.name[c]));
    // The length is in bytes and includes the terminator: "Root Entry" with 10 characters gives
    // 22.
    put16(at + 64, static_cast<std::uint16_t>(2 * (e.nameLength + 1)));
    at[66] = e.type;
    at[67] = color;
    put32(at + 68, left);
    put32(at + 72, right);
    put32(at + 76, e.child);
    if (e.type != kStream) std::memcpy(at + 80, e.clsid.data(), e.clsid.size());
    put32(at + 116, e.start);
    put32(at + 120, e.size);
    // The last slot of a sector is filled, first at index 7, so the sector goes out and the buffer
    // is reset for the next four entries.
    if (index >= kEntriesPerSector && index % kEntriesPerSector == kEntriesPerSector - 1) {
        if (appendToChain(directorySector_, directoryFirst_, directoryLast_)) fillUnusedEntries(directorySector_);
    }
}

bool CompoundFileWriter::finish(const Clsid& rootClsid, const Clsid& headerClsid) {
    if (failed_ || finished_ || depth_ != 1) return fail();
    std::uint32_t top = kNoStream;
    if (!numberChildren(open_.front(), top)) return false;
    open_.clear();
    finished_ = true;
    if (miniFill_ > 0) {
        std::fill(miniSector_.begin() + static_cast<std::ptrdiff_t>(miniFill_), miniSector_.end(), 0);
        if (!appendToChain(miniSector_, miniFirst_, miniLast_)) return false;
    }
    // Writes a partly filled last sector. With 9 entries, 0 to 3 are held back, 4 to 7 are already
    // written and 8 is still waiting; with 8 entries nothing is left over.
    if (nextIndex_ > kEntriesPerSector && nextIndex_ % kEntriesPerSector != 0 &&
        !appendToChain(directorySector_, directoryFirst_, directoryLast_)) {
        return false;
    }
    if (miniFat_.size() * kMiniSectorSize > kMaxStreamSize) return fail();
    // The root entry describes the mini stream. Its size must be taken before miniFat_ is padded
    // with free entries further down.
    Entry root{{'R', 'o', 'o', 't', ' ', 'E', 'n', 't', 'r', 'y'},
               10,
               kRoot,
               top,
               miniFirst_,
               static_cast<std::uint32_t>(miniFat_.size() * kMiniSectorSize),
               rootClsid};
    emitEntry(0, root, kNoStream, kNoStream, kBlack);
    std::uint32_t directory = 0;
    if (!writeSectors(firstDirectorySector_.data(), firstDirectorySector_.size(), directory)) return false;
    // The sector written last becomes the head of the directory chain, followed by those written
    // earlier. If there were none, directoryFirst_ is still the end marker.
    fat_[directory] = directoryFirst_;

    std::uint32_t miniFatFirst = kEndOfChain;
    const std::size_t miniFatSectors = sectorsFor(miniFat_.size(), kPerSector);
    if (miniFatSectors > 0) {
        miniFatFirst = static_cast<std::uint32_t>(fat_.size());
        // Pads the table to whole sectors: 130 entries become 256, the last 126 of them free.
        miniFat_.resize(miniFatSectors * kPerSector, kFree);
        std::vector<std::uint8_t> bytes(miniFat_.size() * 4);
        for (std::size_t i = 0; i < miniFat_.size(); ++i) put32(bytes.data() + 4 * i, miniFat_[i]);
        if (!writeRaw(bytes.data(), bytes.size()) || !chainSectors(miniFatSectors)) return false;
    }

    // The allocation table lists its own sectors and those of the DIFAT that points to them.
    const std::size_t data = fat_.size();
    // The table also has to cover its own sectors, so the counts are recomputed until they settle.
    // With 128 data sectors the first pass gives 1, the second needs room for 129 and gives 2, and
    // the third confirms 2.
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
    // The order matches the file: data, then allocation table, then DIFAT. fatSector and
    // difatFirst compute their numbers from it.
    fat_.insert(fat_.end(), fatSectors, kFatSector);
    fat_.insert(fat_.end(), difatSectors, kDifatSector);
    fat_.resize(fatSectors * kPerSector, kFree);
    {
        std::vector<std::uint8_t> bytes(fat_.size() * 4);
        for (std::size_t i = 0; i < fat_.size(); ++i) put32(bytes.data() + 4 * i, fat_[i]);
        if (!writeRaw(bytes.data(), bytes.size())) return false;
    }
    auto fatSector = [&](std::size_t i) { return static_cast<std::uint32_t>(data + i); };
    const std::uint32_t difatFirst = difatSectors > 0 ? fatSector(fatSectors) : kEndOfChain;
    for (std::size_t d = 0; d < difatSectors; ++d) {
        Sector sector;
        // Slots left unset read as kFree.
        sector.fill(0xFF);
        for (std::size_t i = 0; i < kPerSector - 1; ++i) {
            // The header holds the first 109 numbers and each DIFAT sector 127 more, so the second
            // one starts at 109 + 127 = 236.
            const std::size_t at = kHeaderDifat + d * (kPerSector - 1) + i;
            if (at < fatSectors) put32(sector.data() + 4 * i, fatSector(at));
        }
        // The last four bytes hold the number of the next DIFAT sector, or the end marker.
        put32(sector.data() + kSectorSize - 4, d + 1 < difatSectors ? difatFirst + static_cast<std::uint32_t>(d + 1) : kEndOfChain);
        if (!writeRaw(sector.data(), sector.size())) return false;
    }

    Sector header{};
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
    put32(header.data() + 64, static_cast<std::uint32_t>(miniFatSectors));
    put32(header.data() + 68, difatFirst);
    put32(header.data() + 72, static_cast<std::uint32_t>(difatSectors));
    for (std::size_t i = 0; i < kHeaderDifat; ++i) put32(header.data() + 76 + 4 * i, i < fatSectors ? fatSector(i) : kFree);
    // Everything else is handed over before the header replaces the placeholder at offset 0.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return fail();
    // The header may still sit in the stdio buffer on return, so the caller has to flush or close
    // the file and check the result.
    return writeRaw(header.data(), header.size());
}

}  // namespace aafcom
