/*
 * Tests the updaters from download through unpacking to restart, against local servers and
 * temporary folders. The download tests serve crafted replies from the HTTPS stub and check the
 * result, the log, the requests made and that no temporary file remains. The unzip tests call the
 * unpacking step directly on archives with unusual entries and compare folder listings. The bundle
 * tests run a whole update on its worker thread and replace process starting and the instance
 * guard with hooks. Environment variables and these hooks are process-wide, so the tests that set
 * them put them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "httpsStub.h"
#include "packageFixtures.h"
#include "support/testSupport.h"
#include "update/package_download.h"
#include "update/update_thread.h"
#include "update/updater.h"

namespace update_test {
namespace {

// Repeatable content in which misplaced data shows. Multiplying by 131 alone would repeat every
// 256 bytes; the i / 977 term shifts the pattern along, so a piece lost, doubled or swapped
// changes the digest. Byte 1 is 131 and byte 977 is 127988 & 0xFF, which is 244.
QByteArray patterned_bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// Each header passed in has to end with its own line break, because the Connection line follows
// directly. The result goes into Reply::raw, where the announced length may disagree with the
// body.
QByteArray http_reply(const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

// lstat looks at a link itself and not at its target. The result is 0 when nothing is there.
ino_t inode_of(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Serves packages over the loopback HTTPS stub, trusted through the test authority.
class PackageDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are set after the fixture's updater has been built, so they work because the
        // updater reads them at the time of a download.
        qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());
        // Temporary files land in a folder of the test's own, where a leftover can be seen.
        qputenv("TMPDIR", QFile::encodeName(temp_folder.path()));
    }
    void TearDown() override
    {
        qunsetenv("VELMORA_CA_FILE");
        qunsetenv("TMPDIR");
    }

    QString package_url() const { return stub.url(QStringLiteral("/pkg/1.10.0.zip")).toString(); }

    HttpsStub stub;
    QTemporaryDir temp_folder;
    LinuxUpdater updater;  // downloads and verifies, then its install fails
};

TEST_F(PackageDownload, WholePackageReportsWholeRisingPercentagesUpToFiftyAndPassesAnUpperCaseDigest)
{
    const QByteArray package = patterned_bytes(3 * 1024 * 1024);
    stub.set_reply({200, package});
    QList<int> percents;
    QStringList messages;
    // The digest is given in upper case although md5_hex produces lower case, so the comparison
    // has to ignore case.
    const auto result = updater.update(
        common::UpdateInformation("1.10.0", package_url(), QString::fromLatin1(md5_hex(package).toUpper())),
        [&](int percent, const QString& message) {
            percents << percent;
            messages << message;
        });
    ASSERT_TRUE(result);
    // Verified and handed to the installer, which this system does not have.
    EXPECT_EQ(*result, Updater::UpdateResult(false, QString()));
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // The download fills the first half of the scale; unpacking would take it from 50 to 100.
    EXPECT_EQ(percents.last(), 50);
    // The division gives 307; at no more than 10240 bytes a piece, 3145728 bytes need at least
    // 308.
    EXPECT_GE(percents.size(), 3 * 1024 * 1024 / 10240);  // pieces of at most 10240 bytes
    EXPECT_EQ(messages.last(), "downloaded 3.00M total 3.00M");
    EXPECT_TRUE(QDir(temp_folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(PackageDownload, AnythingButTheAnnouncedVerifiedPackageFailsToDownload)
{
    const QByteArray package = patterned_bytes(200000);
    const QString digest = QString::fromLatin1(md5_hex(package));
    const QByteArray length = "Content-Length: " + QByteArray::number(package.size()) + "\r\n";
    // From the 404 case on, the correct digest is supplied, and the chunked and no-length replies
    // even carry the intact package, so it is the missing Content-Length that has to fail them.
    // The chunk size 30d40 is 200000 in hexadecimal. The shorter body ends 50000 bytes early, and
    // the longer one runs 7 bytes over.
    const struct {
        const char* what;
        HttpsStub::Reply reply;
        std::optional<QString> checksum;
    } cases[] = {
        {"wrong digest", {200, package}, QStringLiteral("0123456789abcdef0123456789abcdef")},
        {"no digest", {200, package}, std::nullopt},
        {"empty digest", {200, package}, QString()},
        {"404 page", {404, "<html>not here</html>"}, digest},
        {"chunked", {200, {}, 0, http_reply("Transfer-Encoding: chunked\r\n", "30d40\r\n" + package + "\r\n0\r\n\r\n")},
         digest},
        {"no length", {200, {}, 0, http_reply("", package)}, digest},
        {"shorter body", {200, {}, 0, http_reply(length, package.left(150000))}, digest},
        {"longer body", {200, {}, 0, http_reply(length, package + "surplus")}, digest},
        {"length zero with a body", {200, {}, 0, http_reply("Content-Length: 0\r\n", package)}, digest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stub.set_reply(c.reply);
        // A new capture for each case, so that the failure line of an earlier case cannot satisfy
        // this one.
        AppLogCapture log;
        const auto result = updater.update(common::UpdateInformation("1.10.0", package_url(), c.checksum), {});
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, Updater::UpdateResult(false, QStringLiteral("failed to download")));
        EXPECT_TRUE(log.lines().contains(QStringLiteral("error update download fail")));
        EXPECT_TRUE(QDir(temp_folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST_F(PackageDownload, NoAddressOrAnUntrustedServerDownloadsNothing)
{
    const auto no_address = updater.update(common::UpdateInformation("1.10.0", QString(), QStringLiteral("00")), {});
    EXPECT_EQ(no_address, Updater::UpdateResult(false, QStringLiteral("can not find new package")));
    // An empty address has to be refused before any request is made.
    EXPECT_TRUE(stub.requests().isEmpty());

    qunsetenv("VELMORA_CA_FILE");  // the stub's certificate is no longer trusted
    stub.set_reply({200, "package"});
    AppLogCapture log;
    QFile sink(temp_folder.filePath("package"));
    ASSERT_TRUE(sink.open(QIODevice::ReadWrite));
    // Calls the download step directly with a file of the test's own, so that it can be checked
    // that no byte was written to it.
    EXPECT_FALSE(updater.download_package(package_url(), sink, {}));
    EXPECT_EQ(sink.size(), 0);
    EXPECT_EQ(log.lines().filter(QRegularExpression("^error \\[Update\\] download package failed, ")).size(), 1)
        << log.lines().join("\n").toStdString();
}

QByteArray redirect_to(const QByteArray& location, int status = 302)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The package behind a redirect, reached through the proxy named in https_proxy: both are
// followed, and the length and digest checks still decide.
TEST_F(PackageDownload, RedirectsToHttpsAndTheSystemProxyAreFollowedWithEveryCheckKept)
{
    const QByteArray package = patterned_bytes(300000);
    const QString digest = QString::fromLatin1(md5_hex(package));
    const QByteArray length = "Content-Length: " + QByteArray::number(package.size()) + "\r\n";
    ConnectProxy proxy;
    qputenv("https_proxy", proxy.address().toUtf8());
    // An exemption list inherited from the environment could send the requests past the proxy, and
    // the tunnel checks below would then fail.
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    QUrl proxied = stub.url(QStringLiteral("/pkg/1.10.0.zip"));
    proxied.setHost(QString::fromLatin1(kProxiedHost));
    // Both the relative and the absolute redirect resolve to this address, so one expected log
    // line serves every case.
    QUrl second = proxied;
    second.setPath(QStringLiteral("/files/package.zip"));
    const QString tunnel = QStringLiteral("%1:%2").arg(kProxiedHost).arg(proxied.port());

    const struct {
        const char* what;
        QByteArray location;  // of the first answer
        HttpsStub::Reply second_reply;
        std::optional<QString> checksum;
        Updater::UpdateResult result;
    } cases[] = {
        // Verified and handed to the installer, which this system does not have.
        {"relative redirect", "/files/package.zip", {200, package}, digest, {false, QString()}},
        {"absolute redirect", second.toEncoded(), {200, package}, digest, {false, QString()}},
        {"wrong digest", "/files/package.zip", {200, package}, QStringLiteral("0123456789abcdef0123456789abcdef"),
         {false, QStringLiteral("failed to download")}},
        {"shorter body", "/files/package.zip", {200, {}, 0, http_reply(length, package.left(200000))}, digest,
         {false, QStringLiteral("failed to download")}},
        {"longer body", "/files/package.zip", {200, {}, 0, http_reply(length, package + "surplus")}, digest,
         {false, QStringLiteral("failed to download")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stub and the proxy record over their whole lifetime, so each case compares just the
        // entries added since these counts.
        const qsizetype requests_before = stub.requests().size();
        const qsizetype tunnels_before = proxy.targets().size();
        // The raw text is what the stub sends; the 302 before it is not used once raw is set.
        stub.set_reply_for(QStringLiteral("/pkg/1.10.0.zip"), {302, {}, 0, redirect_to(c.location)});
        stub.set_reply_for(QStringLiteral("/files/package.zip"), c.second_reply);
        QList<int> percents;
        AppLogCapture log;
        const auto result = updater.update(common::UpdateInformation("1.10.0", proxied.toString(), c.checksum),
                                           [&](int percent, const QString&) { percents << percent; });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.result) << log.lines().join("\n").toStdString();
        EXPECT_EQ(stub.requests().mid(requests_before),
                  QList<QString>({QStringLiteral("/pkg/1.10.0.zip"), QStringLiteral("/files/package.zip")}));
        // Every answer closes its connection, so the redirected request needs a second tunnel. The
        // redirect keeps the host and port, which makes both targets equal.
        EXPECT_EQ(proxy.targets().mid(tunnels_before), QStringList({tunnel, tunnel}));
        EXPECT_TRUE(log.lines().contains("info [Update] package download redirected to " + second.toString()));
        // Just the cases that pass verification have to reach 50.
        if (c.result.first == false && c.result.second.isEmpty())
            EXPECT_EQ(percents.last(), 50);
        EXPECT_TRUE(QDir(temp_folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    qunsetenv("https_proxy");
}

// A redirect that would leave HTTPS, or redirects without end, fail the download.
TEST_F(PackageDownload, ALessSafeOrEndlessRedirectFailsToDownload)
{
    QTcpServer plain;  // where the plain address leads; nothing may reach it
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    const QByteArray plain_url = "http://127.0.0.1:" + QByteArray::number(plain.serverPort()) + "/package.zip";
    const struct {
        const char* what;
        QByteArray location;
        // The endless case redirects to itself, so the stub sees the first request and one for
        // each redirect followed; the redirect after the last allowed one is refused without
        // another request. The two scheme cases stop after the first answer.
        qsizetype requests;
        const char* reason;
    } cases[] = {
        {"to plain http", plain_url, 1, "refusing a redirect to a less safe address: "},
        {"to another scheme", "ftp://127.0.0.1/package.zip", 1, "refusing a redirect to a less safe address: "},
        {"endless", "/pkg/1.10.0.zip", 1 + package_download::MaxRedirects, "more than 10 redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = stub.requests().size();
        stub.set_reply_for(QStringLiteral("/pkg/1.10.0.zip"), {302, {}, 0, redirect_to(c.location, 307)});
        AppLogCapture log;
        const auto result =
            updater.update(common::UpdateInformation("1.10.0", package_url(), QStringLiteral("00")), {});
        // The digest "00" plays no part, since no package body is ever served.
        EXPECT_EQ(result, Updater::UpdateResult(false, QStringLiteral("failed to download")));
        EXPECT_EQ(stub.requests().size() - before, c.requests);
        const QStringList failures = log.lines().filter("error [Update] download package failed, ");
        ASSERT_EQ(failures.size(), 1) << log.lines().join("\n").toStdString();
        EXPECT_TRUE(failures.first().contains(QLatin1String(c.reason))) << failures.first().toStdString();
        EXPECT_TRUE(log.lines().contains(QStringLiteral("error update download fail")));
    }
    // A connection to the plain server is noticed by the event loop, so the loop runs for a moment
    // before the check that none came.
    QTest::qWait(50);
    EXPECT_FALSE(plain.hasPendingConnections());
}

// The unpacking rules on one package: modes, folders, links over files and files over links,
// name repair, entries that would leave the destination, and the progress of each entry.
TEST(PackageUnzip, UnpacksEveryEntryByItsRulesAndTouchesNothingOutside)
{
    ::umask(022);
    QTemporaryDir root;
    const QString destination = root.filePath("Tool.app");
    ASSERT_TRUE(QDir().mkpath(destination));
    // Lies beside the destination and is the target of was_link, so writing through that link
    // would change its content.
    keelwork_test::writeFile(root.filePath("canary").toStdString(), "canary");
    keelwork_test::writeFile((destination + "/over_file").toStdString(), "old file");
    keelwork_test::writeFile((destination + "/ro.txt").toStdString(), "read only");
    ASSERT_EQ(::chmod(QFile::encodeName(destination + "/ro.txt").constData(), 0444), 0);
    // Unpacking over a read-only file has to put a new file in its place. A changed inode shows
    // that the old one was not reopened and overwritten.
    const ino_t old_inode = inode_of(destination + "/ro.txt");
    ASSERT_TRUE(QFile::link("../canary", destination + "/was_link"));

    // The first digits of a mode give the kind: 04 is a folder, 010 a file and 012 a link, whose
    // content is its target. Order matters at the end: "out" first becomes a link to the parent
    // folder, so "out/x" would land outside although its name looks harmless.
    const QList<ZipEntry> entries = {
        {"bin/", 040755, ""},
        {"bin/tool", 0100755, "#!/bin/sh\n"},
        {"bin/suid", 0104755, "suid"},
        {"readme.txt", 0100644, "readme"},
        {"link", 0120777, "readme.txt"},
        {"over_file", 0120777, "missing/target"},  // a dangling link replaces a file
        {"was_link", 0100644, "file now"},         // a file replaces a link, never written through it
        {"ro.txt", 0100644, "new"},
        {"caf\x82.txt", 0100644, "cp437"},                  // code page 437, no flag
        {"na\xc3\xafve.txt", 0100644, "utf-8 unflagged"},  // UTF-8 bytes without the flag
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", 0100644, "utf-8", true},
        {"zero_mode.txt", 0, "no mode"},
        {"../escape", 0100644, "out"},
        {"/abs", 0100644, "out"},
        {"out", 0120777, ".."},
        {"out/x", 0100644, "out"},
    };
    QTemporaryFile package;
    ASSERT_TRUE(package.open());
    write_zip(package.fileName(), entries);

    AppLogCapture log;
    QList<int> percents;
    LinuxUpdater updater;
    // The empty list of names selects every entry; the next test passes names to pick some.
    ASSERT_TRUE(updater._unzip(package, destination, {}, [&](int percent, const QString&) { percents << percent; }));

    // The setuid bit of bin/suid is expected to survive. The entry without a mode shows 644, which
    // is what the umask 022 set above leaves of 0666. The link "out" itself is allowed, since only
    // writing through it would leave the folder.
    EXPECT_EQ(listing(destination), QStringList({
                                        "4755 f bin/suid",
                                        "644 f caf\u00e9.txt",
                                        "644 f na\u00efve.txt",
                                        "644 f readme.txt",
                                        "644 f ro.txt",
                                        "644 f was_link",
                                        "644 f zero_mode.txt",
                                        "644 f \u65e5\u672c.txt",
                                        "755 d bin",
                                        "755 f bin/tool",
                                        "777 l link readme.txt",
                                        "777 l out ..",
                                        "777 l over_file missing/target",
                                    }))
        << listing(destination).join("\n").toStdString();
    EXPECT_EQ(keelwork_test::readFile(root.filePath("canary").toStdString()), "canary");
    EXPECT_FALSE(QFileInfo::exists(root.filePath("escape")));
    // This is where "out/x" would have landed, had the link been followed.
    EXPECT_FALSE(QFileInfo::exists(root.filePath("x")));
    EXPECT_FALSE(QFileInfo::exists("/abs"));
    EXPECT_EQ(keelwork_test::readFile((destination + "/ro.txt").toStdString()), "new");
    EXPECT_NE(inode_of(destination + "/ro.txt"), old_inode);
    // Skipped entries report progress too: sixteen entries, of which three are refused, give
    // sixteen reports.
    EXPECT_EQ(percents.size(), entries.size());
    EXPECT_EQ(percents.last(), 100);
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("info unzip target " + destination));
    EXPECT_TRUE(lines.contains(QStringLiteral("info unzip entry without permissions, default kept: zero_mode.txt")))
        << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter("error unzip file name encode or decoder error, ").size(), 2);  // café, 日本
    // The three are "../escape", "/abs" and "out/x".
    EXPECT_EQ(lines.filter("error unzip skips an entry outside the target: ").size(), 3);
}

TEST(PackageUnzip, FourEntriesReportHalfEvenPercentagesAndAnEmptyArchiveNone)
{
    QTemporaryDir destination;
    QTemporaryFile package;
    ASSERT_TRUE(package.open());
    write_zip(package.fileName(), {{"a", 0100644, "a"}, {"b", 0100644, "b"}, {"c", 0100644, "c"}, {"d", 0100644, "d"}});
    QList<int> percents;
    LinuxUpdater updater;
    ASSERT_TRUE(updater._unzip(package, destination.path(), {}, [&](int p, const QString&) { percents << p; }));
    // Unpacking runs from 50 to 100, so four entries give 62.5, 75, 87.5 and 100. Halves go to the
    // even neighbour: 62.5 becomes 62 and 87.5 becomes 88.
    EXPECT_EQ(percents, QList<int>({62, 75, 88, 100}));

    percents.clear();
    ASSERT_TRUE(updater._unzip(package, destination.path(), {"a", "c"}, [&](int p, const QString&) { percents << p; }));
    // The step counts the entries unpacked and not their place in the archive: "c" is third but
    // reports 50 + 50 * 2 / 4 = 75.
    EXPECT_EQ(percents, QList<int>({62, 75}));  // entries passed over still count in the length

    QTemporaryFile empty;
    ASSERT_TRUE(empty.open());
    write_zip(empty.fileName(), {});
    percents.clear();
    // An archive without entries is a success, not an error, and makes no report.
    EXPECT_TRUE(updater._unzip(empty, destination.path(), {}, [&](int p, const QString&) { percents << p; }));
    EXPECT_TRUE(percents.isEmpty());
}

// A package that fails part-way leaves the folder as it was: contents, modes, links, nothing aside.
TEST(PackageUnzip, AFailurePartWayPutsEverythingBack)
{
    ::umask(022);
    QTemporaryDir destination;
    keelwork_test::writeFile(destination.filePath("a.txt").toStdString(), "old a");
    // Mode 0600 differs from the archive's 0755, so a restore that brought back the content alone
    // would still show.
    ASSERT_EQ(::chmod(QFile::encodeName(destination.filePath("a.txt")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("old-target", destination.filePath("b")));
    // Two snapshots are needed: the listing has modes and link targets but no contents, and the
    // digests cover contents but no links.
    const QStringList before = listing(destination.path());
    const QStringList digests_before = file_digests(destination.path());

    QTemporaryFile package;
    ASSERT_TRUE(package.open());
    // The damaged entry has index 2, so "a.txt" and "b" are already replaced when it fails, and
    // "newdir" may exist by then. Undoing has to restore a file and a link and remove the new
    // folder.
    write_zip(package.fileName(),
              {{"a.txt", 0100755, "new a"},
               {"b", 0100644, "file over link"},
               {"newdir/c.txt", 0100644, "third, damaged"},
               {"d.txt", 0100644, "d"},
               {"e.txt", 0100644, "e"}},
              2);
    AppLogCapture log;
    LinuxUpdater updater;
    EXPECT_FALSE(updater._unzip(package, destination.path()));
    EXPECT_EQ(listing(destination.path()), before);
    EXPECT_EQ(file_digests(destination.path()), digests_before);
    EXPECT_EQ(log.lines().filter("error unzip failed, ").size(), 1);

    // Uses the file just restored, whose text is no archive, to check that a package that cannot
    // be opened at all changes nothing either.
    QFile not_a_zip(destination.filePath("a.txt"));
    ASSERT_TRUE(not_a_zip.open(QIODevice::ReadOnly));
    EXPECT_FALSE(updater._unzip(not_a_zip, destination.path()));
    EXPECT_EQ(listing(destination.path()), before);
}

// A fake bundle around the test program, in a folder whose name would be code to a shell.
class MacBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Were this path pasted into a shell command, the quote would break the quoting and the
        // substitutions would create files named x and y.
        folder = root.filePath("odd \" $(touch x) `touch y`");
        bundle = folder + "/Tool.Beta.app";
        ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/MacOS"));
        // The updater works out its target from the executable's path, so pointing that into the
        // fake bundle keeps the real test program untouched.
        Updater::override_executable_path(bundle + "/Contents/MacOS/Tool.Beta");
    }
    void TearDown() override
    {
        // The override and the hooks are static, and the hooks capture locals of the test that set
        // them, so they must not outlive it.
        Updater::override_executable_path(std::nullopt);
        Updater::set_process_starter({});
        Updater::set_instance_guard_release({});
        Updater::set_instance_guard_reclaim({});
        qunsetenv("VELMORA_CA_FILE");
    }

    QTemporaryDir root;
    QString folder;
    QString bundle;
};

TEST_F(MacBundle, AnUpdateUnpacksOverTheBundleThroughTheWorkerThread)
{
    QTemporaryFile package_file;
    ASSERT_TRUE(package_file.open());
    write_zip(package_file.fileName(), {{"Contents/MacOS/Tool.Beta", 0100755, "new program"},
                                        {"Contents/Info.plist", 0100644, "<plist/>"}});
    // The script rewrites the file in place by name, so this handle, still at its start, reads the
    // finished archive.
    const QByteArray package = package_file.readAll();
    HttpsStub stub;
    stub.set_reply({200, package});
    qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());

    MacOSUpdater updater;
    // Three levels are taken off the executable's path to reach the bundle; the extra dot in
    // "Tool.Beta" must not confuse that.
    EXPECT_EQ(updater._get_target(), bundle);
    UpdateThread thread(common::UpdateInformation("1.10.0", stub.url("/pkg.zip").toString(),
                                                  QString::fromLatin1(md5_hex(package))),
                        &updater);
    QList<int> percents;
    // A connection without a context object runs the lambda on the emitting thread, so percents
    // belongs to the worker until wait() has returned.
    QObject::connect(&thread, &UpdateThread::progress_changed, [&](int percent, const QString&) { percents << percent; });
    QSignalSpy completed(&thread, &UpdateThread::completed);
    thread.start();
    // The spy hears the worker's signals on the worker's thread, so a result given before a
    // wait on the spy began would be missed by it: the run's end, which comes after the result,
    // is waited for instead.
    ASSERT_TRUE(thread.wait(20000));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.first(), QVariantList({true, QString()}));
    EXPECT_EQ(percents.last(), 100);
    // 50 is where the download ends and unpacking takes over, so the reports of both halves have
    // to join there without a step back.
    EXPECT_TRUE(percents.contains(50));
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(keelwork_test::readFile((bundle + "/Contents/MacOS/Tool.Beta").toStdString()), "new program");
}

TEST_F(MacBundle, TheWorkerReportsEveryOutcomeOnce)
{
    // An updater may also give no result at all; the worker still has to report completion, as
    // false with an empty text, or a listener would wait without end.
    struct {
        const char* what;
        Updater* updater;
        QString uri;
        QVariantList expected;
    } cases[] = {
        {"no package address", new LinuxUpdater, QString(), {false, QStringLiteral("can not find new package")}},
        {"no result on Windows", new WindowsUpdater, QStringLiteral("https://127.0.0.1:1/p.zip"), {false, QString()}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateThread thread(common::UpdateInformation("1.10.0", c.uri, QStringLiteral("00")), c.updater);
        QSignalSpy progress(&thread, &UpdateThread::progress_changed);
        QSignalSpy completed(&thread, &UpdateThread::completed);
        thread.start();
        ASSERT_TRUE(thread.wait(10000));  // the run ends after its result, as above
        EXPECT_EQ(completed.size(), 1);
        EXPECT_EQ(completed.first(), c.expected);
        EXPECT_TRUE(progress.isEmpty());
        // The worker uses the updater through a plain pointer, so it is deleted only after the
        // thread has ended.
        delete c.updater;
    }
}

TEST_F(MacBundle, RestartOpensTheBundleByArgumentsAfterReleasingTheGuardAndEndsNoOtherProcess)
{
    // Decoys: a shell or killall taken from PATH would leave a mark.
    QTemporaryDir decoys;
    for (const char* name : {"sh", "killall", "open"}) {
        const QString path = decoys.filePath(name);
        // Each decoy writes its arguments, a space after each, to a file named after itself plus
        // ".ran". Its first line names /bin/sh by full path, so running one decoy does not start
        // the decoy for sh.
        keelwork_test::writeFile(path.toStdString(),
                                 std::string("#!/bin/sh\nprintf '%s ' \"$@\" > '") + decoys.filePath(name).toStdString() +
                                     ".ran'\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The decoys go first so that they win the lookup; the old value stays behind them.
    qputenv("PATH", QFile::encodeName(decoys.path()) + ":" + path);
    // A process named like the program, which a kill by name would end.
    QFile::copy("/bin/sleep", root.filePath("Tool.Beta"));
    QProcess namesake;
    // Thirty seconds of sleep give the restart time to end it by name, if it did such a thing; the
    // test kills it at the end.
    namesake.start(root.filePath("Tool.Beta"), {"30"});
    ASSERT_TRUE(namesake.waitForStarted());

    QStringList events;
    // Both hooks append to one list, so the list also shows their order: the guard has to be free
    // before the new instance starts, or that instance would find it held.
    Updater::set_instance_guard_release([&] { events << "guard released"; });
    Updater::set_process_starter([&](const QString& program, const QStringList& arguments) {
        events << "start " + program + " | " + arguments.join(" | ");
        return QProcess::startDetached(program, arguments);  // the PATH's open decoy
    });
    MacOSUpdater updater;
    updater.restart();
    qputenv("PATH", path);

    // The bundle path is one element of the argument list, so its quotes and spaces need no
    // escaping. -n asks open for a new instance and -a names the application.
    EXPECT_EQ(events, QStringList({"guard released", "start open | -n | -a | " + bundle}));
    // The decoy runs beside the test and makes its mark before it writes into it: the mark is
    // read until its arguments are in.
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromStdString(keelwork_test::readFile(decoys.filePath("open.ran").toStdString())).trimmed(),
        "-n -a " + bundle, 10000);
    EXPECT_FALSE(QFileInfo::exists(decoys.filePath("sh.ran")));
    EXPECT_FALSE(QFileInfo::exists(decoys.filePath("killall.ran")));
    // A file named x, in the bundle's folder or in the working directory, would mean that a shell
    // had expanded the path.
    EXPECT_FALSE(QFileInfo::exists(folder + "/x"));
    EXPECT_FALSE(QFileInfo::exists("x"));
    EXPECT_EQ(namesake.state(), QProcess::Running);
    namesake.kill();
    namesake.waitForFinished();
}

// Notes a Quit event sent or posted to the application object.
class QuitWitness : public QObject {
public:
    explicit QuitWitness(bool& seen) : _seen(seen) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit)
            _seen = true;
        // Returning false lets the event through, so the quit still takes effect and the filter
        // merely watches.
        return false;
    }

private:
    bool& _seen;
};

// When `open` cannot be started there is no new instance: the program takes its guard again
// (and, should another instance hold it by then, ends instead of running unguarded).
TEST_F(MacBundle, ARestartWhoseOpenCannotStartTakesTheGuardAgainOrEnds)
{
    for (const bool another_holds_it : {false, true}) {
        SCOPED_TRACE(another_holds_it);
        QStringList events;
        Updater::set_instance_guard_release([&] { events << "guard released"; });
        // True means the guard was taken back and the program may go on; false means another
        // instance has it.
        Updater::set_instance_guard_reclaim([&] {
            events << "guard taken again";
            return !another_holds_it;
        });
        Updater::set_process_starter([&](const QString& program, const QStringList&) {
            events << "start " + program;
            // Reports that open could not be started, which is what sends restart() down its
            // recovery path.
            return false;
        });
        // The restart runs inside the event loop, as from the progress dialog's button; a quit
        // it asks for reaches the application object as a Quit event.
        bool quit_asked = false;
        QuitWitness witness(quit_asked);
        qApp->installEventFilter(&witness);
        QTimer::singleShot(0, qApp, [] {
            MacOSUpdater updater;
            updater.restart();
            // Ends the loop in the case where no quit is asked for; without it exec() would not
            // return. It is queued after restart(), so the recovery has run by then.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        });
        QCoreApplication::exec();
        qApp->removeEventFilter(&witness);
        // The steps are the same in both cases; just the quit depends on whether the guard could
        // be taken again.
        EXPECT_EQ(events, QStringList({"guard released", "start open", "guard taken again"}));
        EXPECT_EQ(quit_asked, another_holds_it);
    }
}

TEST(PlatformUpdaters, DeviceNumbersAndPackageAddresses)
{
    EXPECT_EQ(WindowsUpdater()._machine(), 6);
    EXPECT_EQ(LinuxUpdater()._machine(), 6);  // the service knows no Linux number
    // The address comes from the platform's own key. An empty value stays empty, and Windows given
    // just the mac key returns an empty text, which update() reports as "can not find new
    // package".
    EXPECT_EQ(MacOSUpdater()._extract_package_uri({{"mac_package_uri", ""}}), "");
    EXPECT_EQ(MacOSUpdater()._extract_package_uri({{"mac_package_uri", "u"}}), "u");
    EXPECT_EQ(WindowsUpdater()._extract_package_uri({{"mac_package_uri", "u"}}), "");
    EXPECT_EQ(WindowsUpdater()._extract_package_uri({{"win_package_uri", "w"}}), "w");
}

}  // namespace
}  // namespace update_test
