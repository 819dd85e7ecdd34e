// The compound-file writer of the AAF library on its own, read back by olefile: streams on
// both sides of the mini-stream cutoff, wide and nested storages, a file large enough for
// extra allocation-table sectors, and the names it refuses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compoundFile.h"
#include "support/testSupport.h"

namespace {

using aafcom::CompoundFileWriter;
using keelwork_test::TempDir;
using nlohmann::json;

const CompoundFileWriter::Clsid kRoot = {0xA5, 0x98, 0xB3, 0xB3, 0x90, 0x1C, 0xD4, 0x11,
                                         0x80, 0x53, 0x08, 0x00, 0x36, 0x21, 0x08, 0x04};
const CompoundFileWriter::Clsid kSignature = {0x41, 0x41, 0x46, 0x42, 0x0D, 0x00, 0x4F, 0x4D,
                                              0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0xFF};

// Sets the first and the last byte, so an ID cut short or stored in the wrong byte order would not
// match. Values of n that differ by 256 give the same ID.
CompoundFileWriter::Clsid clsidNumber(std::uint8_t n) {
    CompoundFileWriter::Clsid id{};
    id[0] = n;
    id[15] = 0xEE;
    return id;
}

// olefile's spelling of a CLSID stored as Data1-3 little-endian, Data4 as is.
std::string clsidText(const CompoundFileWriter::Clsid& b) {
    char text[40];
    // The first three groups are printed with their bytes reversed, so clsidNumber(1) reads
    // 00000001-0000-0000-0000-0000000000EE. That is 36 characters and a terminator, within the 40
    // of the buffer.
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2],
                  b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> data(size);
    // The i * 7 part repeats every 256 bytes, which would make all 512-byte sectors alike. Adding
    // i >> 9 shifts each sector by one, so swapped neighbours change the checksum.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    return data;
}

std::uint32_t crc32(const std::vector<std::uint8_t>& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        // Standard reflected CRC-32, one bit at a time: 0u - 1 is all ones and applies the
        // polynomial when the low bit is set, 0u - 0 leaves it out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

class CompoundFile : public ::testing::Test {
protected:
    // Relies on the declaration order of the members: the folder must exist before the file is
    // opened in it, and the writer borrows the raw handle that file_ owns.
    CompoundFile() : file_(std::fopen((dir_ / "out.cfb").c_str(), "w+b")), out_(file_.get()) {}

    bool stream(const std::string& name, std::size_t size, std::uint8_t seed) {
        const auto data = pattern(size, seed);
        return out_.writeStream(name, data.data(), data.size());
    }

    json finishAndRead() {
        EXPECT_TRUE(out_.finish(kRoot, kSignature));
        // Closing flushes buffered data before the script opens the file. The writer's handle is
        // invalid from here on, so a test must do its writing first.
        file_.reset();
        auto result = keelwork_test::runCommand({"/usr/bin/python3", CFB_CHECK_SCRIPT, (dir_ / "out.cfb").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output.substr(0, 4000);
        const auto brace = result.output.find('{');
        if (brace == std::string::npos) return json::object();
        json report = json::parse(result.output.substr(brace), nullptr, false);
        EXPECT_EQ(report["header_clsid"], "41414642" "0d004f4d060e2b34010101ff");
        EXPECT_EQ(report["root_clsid"], clsidText(kRoot));
        EXPECT_EQ(report["errors"], json::array());
        // A non-zero header CLSID is all olefile may remark on.
        EXPECT_EQ(report["issues"], json::array({"incorrect CLSID in OLE header"}));
        return report;
    }

    // Rebuilds the content from size and seed instead of storing it, so callers must pass the same
    // pair they gave to stream().
    static void expectStream(const json& report, const std::string& path, std::size_t size, std::uint8_t seed) {
        ASSERT_TRUE(report["streams"].contains(path)) << path;
        EXPECT_EQ(report["streams"][path]["size"], size) << path;
        EXPECT_EQ(report["streams"][path]["crc"], crc32(pattern(size, seed))) << path;
    }

    TempDir dir_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    CompoundFileWriter out_;
};

TEST_F(CompoundFile, StreamsOfEverySizeReadBackInTheirStorages) {
    // Sizes around the mini-sector, sector and mini-stream boundaries, small and large ones
    // interleaved so that the mini stream's sectors lie between other streams' sectors.
    const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 10000, 100};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_TRUE(stream("s" + std::to_string(i), sizes[i], static_cast<std::uint8_t>(i)));
    }
    // Storages nest like a stack: streams go into the innermost open one, and closeStorage returns
    // to its parent.
    ASSERT_TRUE(out_.openStorage("Outer", clsidNumber(1)));
    ASSERT_TRUE(stream("properties", 300, 40));
    ASSERT_TRUE(out_.openStorage("Inner-4803", clsidNumber(2)));
    ASSERT_TRUE(stream("properties", 5000, 41));
    ASSERT_TRUE(out_.openStorage("Empty", clsidNumber(3)));
    ASSERT_TRUE(out_.closeStorage());
    ASSERT_TRUE(out_.closeStorage());
    ASSERT_TRUE(stream("Inner index", 70, 42));  // after a nested storage closed
    ASSERT_TRUE(out_.closeStorage());

    const json report = finishAndRead();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        expectStream(report, "s" + std::to_string(i), sizes[i], static_cast<std::uint8_t>(i));
    }
    expectStream(report, "Outer/properties", 300, 40);
    expectStream(report, "Outer/Inner-4803/properties", 5000, 41);
    expectStream(report, "Outer/Inner index", 70, 42);
    EXPECT_EQ(report["storages"]["Outer"], clsidText(clsidNumber(1)));
    EXPECT_EQ(report["storages"]["Outer/Inner-4803"], clsidText(clsidNumber(2)));
    EXPECT_EQ(report["storages"]["Outer/Inner-4803/Empty"], clsidText(clsidNumber(3)));
    // The three extra streams are those inside Outer and Inner-4803.
    EXPECT_EQ(report["streams"].size(), sizes.size() + 3);
}

TEST_F(CompoundFile, WideStorageIsABalancedSearchTreeInNameOrder) {
    // Mixed letter case and lengths, written out of order: readers find children by walking
    // the tree with the compound-file comparison, so every one must be reachable.
    ASSERT_TRUE(out_.openStorage("Mobs", clsidNumber(9)));
    // Counts from 999 down to 0, because the test is made before the decrement.
    for (int n = 1000; n-- > 0;) {
        // Compound-file order compares lengths first and then upper-cased characters, so
        // mobs-1901{5} comes before Mobs-1901{10}, and the case of the first letter must not
        // matter.
        const std::string name = (n % 3 == 0 ? "mobs-1901{" : "Mobs-1901{") + std::to_string(n) + "}";
        ASSERT_TRUE(out_.openStorage(name, clsidNumber(static_cast<std::uint8_t>(n))));
        // Sizes run from 40 to 89 bytes, on both sides of the 64-byte mini sector.
        ASSERT_TRUE(stream("properties", 40 + n % 50, static_cast<std::uint8_t>(n)));
        ASSERT_TRUE(out_.closeStorage());
    }
    ASSERT_TRUE(stream("Mobs-1901 index", 40000, 7));
    ASSERT_TRUE(out_.closeStorage());

    const json report = finishAndRead();
    // The 1000 numbered storages and Mobs itself.
    EXPECT_EQ(report["storages"].size(), 1001u);
    for (int n : {0, 1, 2, 499, 998, 999}) {
        const std::string name = std::string("Mobs/") + (n % 3 == 0 ? "mobs-1901{" : "Mobs-1901{") + std::to_string(n) + "}";
        expectStream(report, name + "/properties", 40 + n % 50, static_cast<std::uint8_t>(n));
        EXPECT_EQ(report["storages"][name], clsidText(clsidNumber(static_cast<std::uint8_t>(n))));
    }
    expectStream(report, "Mobs/Mobs-1901 index", 40000, 7);
}

TEST_F(CompoundFile, FileBeyondTheHeaderTableReadsBackWhole) {
    // More than 109 allocation-table sectors: the rest are listed in extra table sectors.
    ASSERT_TRUE(stream("big", std::size_t{9} << 20, 3));
    for (int n = 0; n < 300; ++n) ASSERT_TRUE(stream("small" + std::to_string(n), 100 + n, static_cast<std::uint8_t>(n)));
    const json report = finishAndRead();
    expectStream(report, "big", std::size_t{9} << 20, 3);
    expectStream(report, "small0", 100, 0);
    // The seed wraps to 299 - 256 = 43, as it did when the stream was written.
    expectStream(report, "small299", 399, static_cast<std::uint8_t>(299));
}

TEST_F(CompoundFile, RefusesWhatAReaderCouldNotFindAndStaysFailed) {
    const std::uint8_t byte = 1;
    EXPECT_FALSE(out_.closeStorage()) << "the root closes only with finish";
    // A name has room for 31 characters and a terminator, so 32 is one too many; the 31-character
    // name further down is accepted.
    for (const std::string bad : std::vector<std::string>{"", std::string(32, 'a'), "a/b", "a:b", "a!b", "tab\t", "\xc3\xa9"}) {
        // A refusal is permanent for a writer, so each name needs a new one.
        CompoundFileWriter writer(file_.get());
        EXPECT_FALSE(writer.writeStream(bad, &byte, 1)) << bad;
        EXPECT_FALSE(writer.openStorage("later", clsidNumber(1))) << "stays failed after " << bad;
    }
    CompoundFileWriter twins(file_.get());
    ASSERT_TRUE(twins.writeStream("Name", &byte, 1));
    // Names that differ only in case count as equal, so a reader could not tell these two apart.
    ASSERT_TRUE(twins.writeStream("NAME", &byte, 1));  // found only when the storage closes
    EXPECT_FALSE(twins.finish(kRoot, kSignature));

    CompoundFileWriter open(file_.get());
    ASSERT_TRUE(open.openStorage(std::string(31, 'x'), clsidNumber(1)));
    EXPECT_FALSE(open.finish(kRoot, kSignature)) << "a storage is still open";
}

}  // namespace
