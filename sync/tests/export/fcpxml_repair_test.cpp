// FCPXML staging and repair: canonical asset URLs against urllib, rewrites against an
// ElementTree round trip, and what each failure leaves behind.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <functional>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "export/fcpxml_compat.h"
#include "export/fcpxml_export.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using keelwork_test::readFile;
using keelwork_test::runCommand;
using keelwork_test::TempDir;
using keelwork_test::writeFile;

// Feeds FCPXML text to the URL canonicaliser, the in-place repair and the staged export, and
// compares the results with independent judges: a Python script, xmllint and strace. The export
// hands a staging path to a save callback, repairs what was written there and renames it over the
// target, so its tests build on the rules that the repair tests establish. Failure tests check the
// error's type or text and also the folder: old content intact, no hidden entries. Each test works
// in temporary folders of its own, so none depends on another's files.
QString q(const fs::path& path)
{
    // QString reads the bytes as UTF-8, which the CJK file names further down rely on.
    return QString::fromStdString(path.string());
}

// Sources go into the src attributes as they are, without escaping, so a caller must not pass a
// bare ampersand or quote unless it wants a broken document. Asset ids start at r2 because r1 is
// the format. The text in before lands between the XML declaration and the root.
std::string document(const std::vector<std::string>& sources, const std::string& before = {})
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + before + "<fcpxml version=\"1.7\">\n"
                      "\t<resources>\n"
                      "\t\t<format id=\"r1\" name=\"FFVideoFormat1080p25\" frameDuration=\"100/2500s\" />\n";
    int id = 2;
    for (const auto& src : sources) {
        xml += "\t\t<asset id=\"r" + std::to_string(id++) + "\" name=\"clip &amp; take\" src=\"" + src +
               "\" format=\"r1\" duration=\"6s\" start=\"0s\" hasVideo=\"1\" />\n";
    }
    xml += "\t</resources>\n\t<library>\n\t\t<event name=\"Day\">\n\t\t\t<project name=\"Day\" />\n"
           "\t\t</event>\n\t</library>\n</fcpxml>\n";
    return xml;
}

// Lists only names that start with a dot, which covers the staging folder and the repair's
// temporary. The target and the tests' own files are visible and do not count.
std::vector<std::string> leftovers(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".", 0) == 0)
            names.push_back(name);
    }
    return names;
}

// A failing script is recorded but does not stop the test; the output is still returned, so the
// caller's comparison will usually fail as well.
std::string reference(const std::string& mode, const fs::path& file)
{
    const auto result = runCommand({"/usr/bin/python3", FCPXML_REFERENCE_SCRIPT, mode, file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

TEST(CanonicalFileUrl, TableOfSources)
{
    // Escapes are decoded first and the path is then encoded again, which explains the odd rows.
    // In a%zz the percent sign starts no valid escape and becomes %25. In a%FF the byte is not
    // UTF-8, so it turns into U+FFFD, encoded as %EF%BF%BD. In a%2Fb the slash comes out plain.
    const struct {
        const char* source;
        const char* canonical;  // null: unchanged
    } cases[] = {
        {"file:///Users/a/My%20Clip%20(1).mov", "file:///Users/a/My%20Clip%20%281%29.mov"},
        {"FILE:///Media/a.mov", "file:///Media/a.mov"},
        {"file:/Volumes/Disk/a.mov", "file:///Volumes/Disk/a.mov"},
        {"file://server/Media/a.mov", nullptr},
        {"/Users/a/\xC3\xBC.mov", "file:///Users/a/%C3%BC.mov"},
        {"file:///a%c3%bc.mov", "file:///a%C3%BC.mov"},
        {"file:///a+b.mov", "file:///a%2Bb.mov"},
        {"file:///it's ~_-.mov", "file:///it%27s%20~_-.mov"},
        {"file:///a%zz.mov", "file:///a%25zz.mov"},
        {"file:///a%FF.mov", "file:///a%EF%BF%BD.mov"},
        {"file:///a%2Fb.mov", "file:///a/b.mov"},
        {"C:\\Media\\a b.mov", "file:///C:/Media/a%20b.mov"},
        {"C:/Media/a.mov", "file:///C:/Media/a.mov"},
        {"C:Media", nullptr},
        {"\\\\server\\share\\a.mov", "file://server/share/a.mov"},
        {"//server/share/a.mov", "file://server/share/a.mov"},
        {"media/a.mov", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const QString source = QString::fromUtf8(c.source);
        const QString expected = c.canonical ? QString::fromUtf8(c.canonical) : source;
        EXPECT_EQ(fcpxml_compat::_canonical_file_url(source), expected) << c.source;
        // A canonical value is its own canonical form: it is never rewritten again.
        EXPECT_EQ(fcpxml_compat::_canonical_file_url(expected), expected) << c.source;
    }
}

TEST(CanonicalFileUrl, TenThousandGeneratedSourcesMatchUrllib)
{
    // The fixed seed makes a failure repeatable. The standard fixes the output of mt19937 but not
    // that of the distributions, so picking with the remainder gives the same sources with every
    // standard library.
    std::mt19937 rng(28);
    const std::vector<std::string> heads = {"file://", "FILE:///", "file:/", "File://host/", "/", "//", "\\\\",
                                            "C:\\", "d:/", "C:", "rel/", "http://x/", ""};
    // Pieces are meant to join across their borders: "%2" before "9" makes the escape %29, and
    // "%C3" before "%bc" makes one character. Others are invalid UTF-8: cut sequences, a
    // surrogate, an overlong slash and a value above U+10FFFF. No piece may hold a line feed,
    // because the script reads one source per line.
    const std::vector<std::string> pieces = {
        "a", "Z", "9", " ", "(", ")", "'", "+", "#", "%", "%2", "%20", "%2f", "%3A", "%41", "%c3%bc", "%C3",
        "%bc", "%FF", "%e0%80", "%ed%a0%80", "%f0%9f%98", "%f4%90%80%80", "%c0%af", "\xC3\xBC", "\xE2\x82\xAC",
        "\xF0\x9F\x8E\xAC", "~", "_", "-", ".", "/", ":", "\\", "&", "?", "=", ";", ",", "[", "]", "^", "\t"};
    std::string lines;
    std::vector<std::string> sources;
    for (int i = 0; i < 10000; ++i) {
        std::string s = heads[rng() % heads.size()];
        const int n = static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k)
            s += pieces[rng() % pieces.size()];
        sources.push_back(s);
        lines += s + "\n";
    }
    TempDir dir;
    writeFile(dir / "sources.txt", lines);
    const std::string expected = reference("urls", dir / "sources.txt");
    std::string actual;
    for (const auto& s : sources)
        actual += fcpxml_compat::canonical_file_url(s) + "\n";
    // The walk below pairs lines by position, so a missing or extra line in the reference would
    // shift all later pairs.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 10000);
    // Comparing line by line names the one source that differs, where comparing the two whole
    // texts would print all ten thousand lines.
    size_t line_start = 0, expected_start = 0;
    for (const auto& s : sources) {
        const size_t end = actual.find('\n', line_start);
        const size_t expected_end = expected.find('\n', expected_start);
        ASSERT_EQ(actual.substr(line_start, end - line_start),
                  expected.substr(expected_start, expected_end - expected_start))
            << "source: " << s;
        line_start = end + 1;
        expected_start = expected_end + 1;
    }
}

TEST(RepairFcpxml, RewriteEqualsAnElementTreeRoundTripAndKeepsItsMode)
{
    TempDir dir;
    const fs::path file = dir / "cut.fcpxml";
    // A document type, a comment before the root, a comment and a CDATA section inside it,
    // attribute values with escapes: only the src values may change, as ElementTree would write.
    std::string xml = document({"file:///Media/My Clip (1).mov", "file:///Media/ok.mov", "media/rel.mov"},
                               "<!DOCTYPE fcpxml>\n<!-- made by the engine -->\n");
    // The line feed and tab are written as character references because a parser turns literal
    // ones in an attribute into spaces; a rewrite must put references back. ElementTree keeps
    // CDATA as ordinary text, so a<b is expected to come out escaped.
    xml.insert(xml.find("\t<library>"), "\t<!-- inside -->\n\t<note a=\"x&#10;y&#9;&quot;z&lt;\"><![CDATA[a<b]]> &amp; c</note>\n");
    writeFile(file, xml);
    ::chmod(file.c_str(), 0640);

    // Only the first source counts: it has a space and parentheses. The second is canonical
    // already and the relative third is left alone.
    const FcpXmlRepairReport report = repair_fcpxml(q(file));
    EXPECT_EQ(report.asset_urls_normalized, 1);
    EXPECT_TRUE(report.changed());

    // The repair has overwritten the first file, so the script gets the unrepaired text in a
    // second one.
    writeFile(dir / "original.fcpxml", xml);
    EXPECT_EQ(readFile(file), reference("roundtrip", dir / "original.fcpxml"));
    const std::string rewritten = readFile(file);
    // Searching backwards from position 0 is a prefix test: declaration, document type and comment
    // must still precede the root in this order.
    EXPECT_EQ(rewritten.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<!-- made by", 0), 0u);
    EXPECT_NE(rewritten.find("src=\"file:///Media/My%20Clip%20%281%29.mov\""), std::string::npos);
    EXPECT_NE(rewritten.find("\n\t\t<asset id=\"r3\" name=\"clip &amp; take\" src=\"file:///Media/ok.mov\""),
              std::string::npos);
    // The closing tag has nine characters and the line feed is the tenth, so nothing may follow
    // them.
    EXPECT_EQ(rewritten.substr(rewritten.size() - 10), "</fcpxml>\n");

    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // A rename puts a new file in place of the old one, so the mode survives only if it is carried
    // over. 0640 is neither the 0600 of a typical temporary nor the common default 0644. The mask
    // drops the file type bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(RepairFcpxml, RewriteIsSyncedBeforeItsRename)
{
    TempDir dir;
    const fs::path file = dir / "cut.fcpxml";
    writeFile(file, document({"/Media/a b.mov"}));
    // strace follows this test program, re-run for the probe alone, and lists its sync and renames.
    // LeakSanitizer cannot run under strace's ptrace: an address-sanitized probe runs without it.
    const auto result = runCommand({"env", "VELMORA_PROBE_FILE=" + file.string(), "ASAN_OPTIONS=detect_leaks=0",
                                    "strace", "-f", "-e",
                                    "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", (dir / "trace").string(),
                                    fs::read_symlink("/proc/self/exe").string(),
                                    "--gtest_filter=RepairFcpxml.SyncProbe"});
    // strace passes on the exit status of the probe. A skipped probe would also exit with 0, but
    // its trace would then lack the sync and fail the next check.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string trace = readFile(dir / "trace");
    const size_t fsync_at = trace.find("fsync(");
    ASSERT_NE(fsync_at, std::string::npos) << trace;
    // The search starts at the sync, and the last check below requires this to be the first rename
    // of the whole trace. Together they prove the order. The text "fdatasync(" does not contain
    // "fsync(", so it would not be accepted in its place.
    const size_t rename_at = trace.find("rename", fsync_at);
    ASSERT_NE(rename_at, std::string::npos) << trace;
    EXPECT_NE(trace.find("/.cut.fcpxml.", rename_at), std::string::npos) << trace;
    EXPECT_EQ(trace.find("rename"), rename_at) << "a rename before the sync:\n" << trace;
}

// Runs only under strace, for the test above.
TEST(RepairFcpxml, SyncProbe)
{
    // In an ordinary run the variable is unset and the test skips itself.
    const QString file = qEnvironmentVariable("VELMORA_PROBE_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs under strace only";
    EXPECT_EQ(repair_fcpxml(file).asset_urls_normalized, 1);
}

// Each case needs a rewrite if it were taken: without the check the repair would publish
// another document (the root alone, one of two attributes, an entity escaped into text).
TEST(RepairFcpxml, InputThatIsNotWellFormedIsRefusedAndLeftAsItWas)
{
    const std::string good = document({"/Media/a b.mov"});
    // Edits a copy at the first match. The text must occur in the good document, otherwise replace
    // throws for a position out of range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string xml = good;
        xml.replace(xml.find(from), from.size(), to);
        return xml;
    };
    // Each case breaks the good document in one place. The cut inside a tag keeps "durat": the
    // search finds the asset's duration, since frameDuration has a capital D, and five characters
    // are kept.
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"a second root after the root", good + "<fcpxml version=\"1.7\" />\n"},
        {"text after the root", good + "trailing words\n"},
        {"a repeated attribute",
         replaced(" format=\"r1\" duration", " src=\"/Media/other.mov\" format=\"r1\" duration")},
        {"an undeclared entity", replaced("clip &amp; take", "clip &nbsp; take")},
        {"truncated between elements", good.substr(0, good.find("\t<library>"))},
        {"truncated inside a tag", good.substr(0, good.find("duration=") + 5)},
        {"empty", ""},
    };
    TempDir dir;
    const fs::path file = dir / "cut.fcpxml";
    writeFile(file, good);
    // The unedited document must pass xmllint, so that a later refusal can come only from the
    // edit.
    ASSERT_EQ(runCommand({"xmllint", "--noout", file.string()}).exitCode, 0);
    for (const auto& c : cases) {
        writeFile(file, c.xml);
        // libxml2 agrees that the input is not well-formed.
        EXPECT_NE(runCommand({"xmllint", "--noout", file.string()}).exitCode, 0) << c.name;
        // The message is checked too, so the exception is caught by hand; one of another type
        // escapes and fails the test.
        try {
            repair_fcpxml(q(file));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("not well-formed XML at line ", 0), 0u)
                << c.name << ": " << error.what();
        }
        EXPECT_EQ(readFile(file), c.xml) << c.name;
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << c.name;
    }

    // Well-formed, but an entity of its own would come out of a rewrite as different text.
    std::string declared = replaced("<fcpxml version", "<!DOCTYPE fcpxml [<!ENTITY take \"Take\">]>\n<fcpxml version");
    // 15 is the length of "clip &amp; take" as written in the file, with the ampersand escaped.
    declared.replace(declared.find("clip &amp; take"), 15, "clip &take;");
    writeFile(file, declared);
    // Here xmllint accepts the input, unlike in the loop above, so the refusal is the repair's own
    // rule and not a parse error.
    ASSERT_EQ(runCommand({"xmllint", "--noout", file.string()}).exitCode, 0);
    try {
        repair_fcpxml(q(file));
        ADD_FAILURE() << "declared entity: accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Entity declarations are not supported"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(readFile(file), declared);
}

TEST(ExportFcpxmlAtomically, CanonicalSourcesArePublishedByteForByte)
{
    TempDir dir;
    const fs::path target = dir / "Day 1.fcpxml";
    // An escaped URL, a relative path and an empty source are all left unchanged, so there is
    // nothing to rewrite.
    const std::string xml = document({"file:///Media/a%20b.mov", "media/rel.mov", ""});
    QString staged;
    // The callback plays the engine: it writes to the path it is given, not to the target, and
    // returns 0 for success.
    const FcpXmlRepairReport report = export_fcpxml_atomically(q(target), [&](const QString& path) {
        staged = path;
        writeFile(path.toStdString(), xml);
        return 0;
    });
    EXPECT_EQ(report, FcpXmlRepairReport{});
    EXPECT_FALSE(report.changed());
    EXPECT_EQ(readFile(target), xml);
    // The engine wrote inside a hidden staging folder under the target's own name.
    const fs::path staged_path = staged.toStdString();
    EXPECT_EQ(staged_path.filename(), "Day 1.fcpxml");
    EXPECT_EQ(staged_path.parent_path().parent_path(), dir.path());
    EXPECT_EQ(staged_path.parent_path().filename().string().rfind(".fcpxml-", 0), 0u);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(ExportFcpxmlAtomically, EveryFailureLeavesTheOldTargetAndNoStaging)
{
    const std::string old_content = "old export\n";
    // The cases fail at successive steps: the callback reports an error, throws, or writes
    // nothing; the parser refuses the text; the root is the wrong element.
    const struct {
        const char* name;
        std::function<int(const QString&)> save;
        const char* error;  // part of the error's text
    } cases[] = {
        {"engine failure", [](const QString&) { return -1; }, "Final Cut export failed: SDK returned -1"},
        {"engine raises", [](const QString&) -> int { throw std::runtime_error("engine broke"); }, "engine broke"},
        {"no staged file", [](const QString&) { return 0; }, "cannot read"},
        {"not well-formed",
         [](const QString& path) {
             writeFile(path.toStdString(), "<fcpxml><resources></fcpxml>");
             return 0;
         },
         "not well-formed"},
        {"content after the root",
         [](const QString& path) {
             writeFile(path.toStdString(), document({"/Media/a b.mov"}) + "<fcpxml version=\"1.7\" />\n");
             return 0;
         },
         "not well-formed"},
        {"another root",
         [](const QString& path) {
             // This document is well-formed, so it gets past the parser and fails only on its root
             // element.
             writeFile(path.toStdString(), "<?xml version=\"1.0\"?>\n<xmeml version=\"4\"/>\n");
             return 0;
         },
         "Expected an FCPXML document"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path target = dir / "cut.fcpxml";
        // An earlier export is in place before each case, since a failed one must not cost the
        // user the file already there.
        writeFile(target, old_content);
        try {
            export_fcpxml_atomically(q(target), c.save);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.name << ": " << error.what();
        }
        EXPECT_EQ(readFile(target), old_content) << c.name;
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << c.name;
    }
}

// The staging folder and the repair's temporary have short names of their own: a target of the
// longest name a file may have is repaired and published, and nothing else stays beside it.
TEST(ExportFcpxmlAtomically, TheLongestNamesAreRepairedAndPublished)
{
    // 82 characters of three bytes plus the seven of ".fcpxml" make 253 bytes, and the other name
    // makes 248 + 7 = 255, the usual limit on Linux. The limit counts bytes, so the CJK name
    // reaches it with far fewer characters.
    std::string cjk;
    for (int k = 0; k < 82; ++k)
        cjk += "\xE5\xBD\xB1";  // 影
    for (const std::string& name : {std::string(248, 'a') + ".fcpxml", cjk + ".fcpxml"}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        TempDir dir;
        const fs::path target = dir / name;
        const FcpXmlRepairReport report = export_fcpxml_atomically(q(target), [](const QString& path) {
            writeFile(path.toStdString(), document({"/Media/a b.mov"}));
            return 0;
        });
        // The space in the source forces a rewrite, so the repair's temporary is exercised with
        // these names as well as the staging folder.
        EXPECT_EQ(report.asset_urls_normalized, 1);
        EXPECT_NE(readFile(target).find("src=\"file:///Media/a%20b.mov\""), std::string::npos);
        // All names are listed here, not just the hidden ones, so a visible stray file would fail
        // too.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{name});
    }
}

TEST(ExportFcpxmlAtomically, FolderFailuresReachTheCaller)
{
    TempDir dir;
    // The target's folder is a regular file: no staging folder can be made, save never runs.
    writeFile(dir / "file", "x");
    bool saved = false;
    EXPECT_THROW(export_fcpxml_atomically(q(dir / "file" / "cut.fcpxml"),
                                          [&](const QString&) {
                                              saved = true;
                                              return 0;
                                          }),
                 std::system_error);
    // The flag shows that the error came before the engine was asked to write.
    EXPECT_FALSE(saved);

    // The target is a folder: the final rename fails and the folder stays as it was.
    fs::create_directory(dir / "cut.fcpxml");
    writeFile(dir / "cut.fcpxml" / "inside", "keep");
    EXPECT_THROW(export_fcpxml_atomically(q(dir / "cut.fcpxml"),
                                          [](const QString& path) {
                                              // The callback succeeds and its source needs a
                                              // repair, so the error comes late, when a staged
                                              // file already exists and has to be cleared away.
                                              writeFile(path.toStdString(), document({"/a b.mov"}));
                                              return 0;
                                          }),
                 std::system_error);
    EXPECT_EQ(readFile(dir / "cut.fcpxml" / "inside"), "keep");
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

}  // namespace
