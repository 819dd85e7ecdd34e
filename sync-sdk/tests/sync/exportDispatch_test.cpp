/*
 * Runs the export step templates against fake writers, so the order of calls, the converted
 * arguments and the returned code can be seen without writing a file. Each fake turns a call into
 * one line of text and answers with a code the test sets beforehand. The tests then compare those
 * lines with the expected sequence. The name derivation is tested apart from them, through a table
 * of paths.
 */
#include <gtest/gtest.h>

#include "exportDispatch.h"
#include "syncRecords.h"

using keelwork_export::timelineName;

// The extension is matched with its case, so take.AAF gives no name for .aaf. Only the last path
// component becomes the name, whichever slash separates it, and what follows the extension is
// dropped: shoot.fcpxml.tmp gives shoot. An extension that occurs only in a folder's name still
// lets the file's whole name through, as the second Day 1 case shows.
TEST(ExportDispatch, TimelineNameFromThePath) {
    struct Case {
        const char* path;
        const char* ext;
        std::optional<std::string> name;
    } cases[] = {
        {"/a/b/take.aaf", ".aaf", "take"},
        {"take.aaf", ".aaf", "take"},
        {"/a/b/take.AAF", ".aaf", std::nullopt},
        {"/x/shoot.fcpxml.tmp", ".fcpxml", "shoot"},
        {"/x/old.xml/new.xml", ".xml", "new"},
        {"/x/.fcpxml-k2Qz/Day 1.fcpxml", ".fcpxml", "Day 1"},
        {"/x/.fcpxml-k2Qz/Day 1", ".fcpxml", "Day 1"},
        {"C:\\x\\day1.xml", ".xml", "day1"},
        {".xm", ".xml", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(timelineName(c.path, c.ext), c.name) << c.path;
}

namespace {

// Records the calls a writer gets and answers with preset codes.
struct FakeAAF {
    enum AAFType : int32_t { Tape = 0, Import = 1 };
    int32_t newCode = 0, writeCode = 0, closeCode = 0;
    std::vector<std::string> calls;
    int32_t newFile(const std::string& path, const char* v, const char* n, const char* c) {
        // Adds " ids" when one of the three pointers is set; the expected "new /t/take.aaf"
        // therefore also proves that writeAAF passes null for all three.
        calls.push_back("new " + path + (v || n || c ? " ids" : ""));
        return newCode;
    }
    int32_t writeData(const SyncInfo&, const std::string& name, float fps, bool linear, bool df, AAFType type) {
        // Flags are printed as adjacent digits, so "10" means linear without drop frame; the rate
        // is cut to a whole number.
        calls.push_back("write " + name + " " + std::to_string(int(fps)) + " " + std::to_string(linear) +
                        std::to_string(df) + " " + std::to_string(int(type)));
        return writeCode;
    }
    int32_t closeFile() {
        calls.push_back("close");
        return closeCode;
    }
};

struct FakeFcp {
    std::vector<std::string> calls;
    int saved = 1;
    void writeResource(const SyncInfo&, const std::string& name, int w, int h, float fps, bool linear, bool df,
                       bool interlaced) {
        calls.push_back("res " + name + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                        std::to_string(int(fps)) + " " + std::to_string(linear) + std::to_string(df) +
                        std::to_string(interlaced));
    }
    void writeLibrary(const SyncInfo&, const std::string& name, float, int audioRate, bool linear, bool flag,
                      bool synced) {
        calls.push_back("lib " + name + " " + std::to_string(audioRate) + " " + std::to_string(linear) +
                        std::to_string(flag) + std::to_string(synced));
    }
    int save(const std::string& path) {
        calls.push_back("save " + path);
        return saved;
    }
};

}  // namespace

TEST(ExportDispatch, AafStepsStopAtTheFirstFailure) {
    SyncInfo info;
    FakeAAF ok;
    ok.closeCode = 3;
    // Type 2 reaches the writer as AAFType 1, and the code of the last step, 3, becomes the
    // result.
    EXPECT_EQ(keelwork_export::writeAAF(&ok, info, "/t/take.aaf", "take", 25.0f, true, false, 2), 3);
    EXPECT_EQ(ok.calls, (std::vector<std::string>{"new /t/take.aaf", "write take 25 10 1", "close"}));

    FakeAAF failing;
    failing.writeCode = -7;
    // The failed write must be the last recorded call: closeFile is not reached and -7 comes back
    // unchanged.
    EXPECT_EQ(keelwork_export::writeAAF(&failing, info, "/t/take.aaf", "take", 25.0f, false, true, 0), -7);
    EXPECT_EQ(failing.calls.back(), "write take 25 01 0");
    // A null writer gives -1. The template argument is spelled out because it cannot be deduced
    // from nullptr.
    EXPECT_EQ(keelwork_export::writeAAF<FakeAAF>(nullptr, info, "/t/take.aaf", "take", 25.0f, false, true, 0), -1);
}

TEST(ExportDispatch, FcpXmlGetsTheSettingsAndReportsTheSave) {
    SyncInfo info;
    FakeFcp maker;
    EXPECT_EQ(keelwork_export::writeFcpXML(maker, info, "/t/s.fcpxml", "s", 25.0f, 1920, 1080, 48000, false, true,
                                           false, false, true),
              0);
    EXPECT_EQ(maker.calls,
              (std::vector<std::string>{"res s 1920x1080 25 001", "lib s 48000 001", "save /t/s.fcpxml"}));
    maker.calls.clear();
    // save answers non-zero for success, the reverse of writeFcpXML's result: 1 became 0 above,
    // and 0 becomes -1 here.
    maker.saved = 0;
    // Not a plain timecode sync, or a linear timeline: the library's flag is set.
    EXPECT_EQ(keelwork_export::writeFcpXML(maker, info, "/t/s.fcpxml", "s", 25.0f, 1920, 1080, 48000, false, false,
                                           false, true, false),
              -1);
    EXPECT_EQ(maker.calls[1], "lib s 48000 010");
}
