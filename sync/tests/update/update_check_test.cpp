/*
 * Covers the update check from comparing version numbers up to a CheckForUpdatesThread that asks a
 * local HTTPS stub. The thread leaves a pair in its res: whether an update exists, and optional
 * information about the offered version. The base address, the authority file and the
 * compiled-build flag are process-wide, so they are set before a thread starts and reset after
 * each test. Expected results assume the build under test calls itself 1.9.19, so they have to
 * move when that version does. The last tests cover the built-in service address and the tidying
 * of updater files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include "config.h"
#include "httpsStub.h"
#include "support/testSupport.h"
#include "update/check_for_updates_thread.h"
#include "update/service_addresses.h"
#include "update/updater.h"
#include "utils.h"

namespace update_test {
namespace {

TEST(VersionNumbers, CompareFieldsAsNumbersAndIgnoreSuffixes)
{
    // The result is -1 when the local version is older, 0 when equal and 1 when newer. Missing or
    // empty fields count as 0, so 1.9 equals 1.9.0 and 1..2 equals 1.0.2, and text after a dash is
    // ignored. The last pair has fields too long for a 64-bit integer that differ only in the
    // final digit, so a conversion to a built-in integer would not do.
    const struct {
        const char* local;
        const char* remote;
        int result;
    } cases[] = {
        {"1.9.19", "1.9.19", 0},  {"1.9.19", "1.9.20", -1},     {"1.9.19", "1.10.0", -1}, {"1.9.19", "1.9.9", 1},
        {"2.0", "1.99.99", 1},    {"1.10", "1.9.99", 1},        {"1.9.19", "1.9.19-beta", 0},
        {"1.0.0-alpha", "1.0.0-beta", 0}, {"1.9", "1.9.0", 0},  {"1.9", "1.9.1", -1},     {"1.9.19", "1.9.19.1", -1},
        {"1.09.19", "1.9.19", 0}, {"1..2", "1.0.2", 0},         {"1.9.19.", "1.9.19", 0}, {"", "0", 0},
        {"", "1", -1},            {"2.0", "1.x", 1},            {"", "", 0},
        {"1.99999999999999999999999", "1.99999999999999999999998", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updater::_compare_version(c.local, c.remote), c.result) << c.local << " vs " << c.remote;
    // The first two fields tie, so the comparison depends on x and throws. In the table, 2.0
    // against 1.x gives 1 without throwing, because the first fields already differ. A trailing
    // space also makes a field invalid.
    EXPECT_THROW(Updater::_compare_version("1.9.19", "1.9.x"), std::invalid_argument);
    EXPECT_THROW(Updater::_compare_version("1.9.19", "1.9.19 "), std::invalid_argument);

    // The short form keeps the first two number fields and the suffix up to a second dash:
    // 1.10.3-rc-2 becomes 1.10-rc. A dash with nothing after it stays, so 1.9.19- becomes 1.9-.
    const struct {
        const char* version;
        const char* shown;
    } short_forms[] = {{"1.9.19", "1.9"}, {"1.9.19-beta", "1.9-beta"}, {"2", "2"},   {"10.20.30.40", "10.20"},
                       {"1.10.3-rc-2", "1.10-rc"}, {"1.9.19-", "1.9-"},     {"-beta", "-beta"}, {"", ""}};
    for (const auto& c : short_forms)
        EXPECT_EQ(Updater::extract_major_minor(c.version), QString::fromUtf8(c.shown)) << c.version;
    EXPECT_EQ(Updater::instance()->current_version_display(), "V 1.9");
}

// A shipped build that trusts the test authority and asks the stub.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        service_addresses::set_service_base_url_for_tests(stub.url());
        qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());
        utils::override_compiled_code(true);
    }

    void TearDown() override
    {
        // The address test further down expects the build's own address, so an override left
        // behind would break it when both run in one process.
        service_addresses::set_service_base_url_for_tests(QUrl());
        qunsetenv("VELMORA_CA_FILE");
        utils::override_compiled_code(std::nullopt);
    }

    static Updater::CheckResult run_check()
    {
        CheckForUpdatesThread thread;
        thread.start();
        // The wait keeps this thread's event loop turning, and it comes before the read because
        // res holds the outcome only once the thread has finished. ASSERT macros return without a
        // value, so a function that returns one has to use EXPECT.
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isFinished(); }, 10000));
        return thread.res;
    }

    HttpsStub stub;
};

TEST_F(UpdateCheck, TheAnswerDecidesWhetherAnUpdateExists)
{
    const QByteArray no_md5 = R"({"status": 200, "data": [{"version_name": "9.0.0", "package_uri": "u"}]})";
    // Equal and older versions still come with information, while a faulty answer gives none. Most
    // faulty rows offer 9.0.0, which would count as an update if the fault were overlooked. The
    // 1.9.9 row is older by number although it sorts after 1.9.19 as text.
    const struct {
        const char* what;
        HttpsStub::Reply reply;
        bool exists;
        const char* offered;  // nullptr: no information at all
    } cases[] = {
        {"newer", {200, version_answer("1.9.20")}, true, "1.9.20"},
        {"newer minor", {200, version_answer("1.10.0")}, true, "1.10.0"},
        {"equal", {200, version_answer("1.9.19")}, false, "1.9.19"},
        {"older", {200, version_answer("1.9.9")}, false, "1.9.9"},
        {"HTTP 500", {500, version_answer("9.0.0")}, false, nullptr},
        {"HTTP 404", {404, version_answer("9.0.0")}, false, nullptr},
        {"status 0", {200, version_answer("9.0.0", 0)}, false, nullptr},
        {"status 500", {200, version_answer("9.0.0", 500)}, false, nullptr},
        {"status as text", {200, R"({"status": "200", "data": []})"}, false, nullptr},
        {"empty data", {200, R"({"status": 200, "data": []})"}, false, nullptr},
        {"no md5", {200, no_md5}, false, nullptr},
        {"not JSON", {200, "<html>"}, false, nullptr},
        {"bad version", {200, version_answer("1.9.x")}, false, nullptr},
    };
    int asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stub.set_reply(c.reply);
        const auto [exists, info] = run_check();
        EXPECT_EQ(exists, c.exists);
        // Past this line info has a value only where offered is not null, so the comparisons below
        // do not build strings from a null pointer.
        ASSERT_EQ(info.has_value(), c.offered != nullptr);
        if (info) {
            EXPECT_EQ(info->version(), c.offered);
            EXPECT_EQ(info->uri(), QStringLiteral("https://127.0.0.1/pkg/%1.zip").arg(c.offered));
            EXPECT_EQ(info->checksum(), "0123456789abcdef0123456789abcdef");
        }
        // The count rises by exactly one per case, so a failed answer must not lead to a second
        // request within the same check.
        EXPECT_EQ(stub.requests().size(), ++asked);
    }
    // The reference replaces the base address's path; Linux asks as Windows does.
    for (const QString& request : stub.requests())
        EXPECT_EQ(request, "/api/version/sync/?device=6");
    service_addresses::set_service_base_url_for_tests(stub.url("/elsewhere/deeper"));
    stub.set_reply({200, version_answer("1.9.20")});
    EXPECT_TRUE(run_check().first);
    EXPECT_EQ(stub.requests().last(), "/api/version/sync/?device=6");
}

TEST_F(UpdateCheck, NothingIsAskedOfAnUntrustedServiceOrByADevelopmentBuild)
{
    stub.set_reply({200, version_answer("9.0.0")});
    // Without the authority file the stub's certificate is not accepted, so the connection ends
    // before an HTTP request is sent and the stub records none.
    qunsetenv("VELMORA_CA_FILE");
    auto [exists, info] = run_check();
    EXPECT_FALSE(exists);
    EXPECT_FALSE(info.has_value());
    EXPECT_TRUE(stub.requests().isEmpty());

    // The authority is put back first, so that the build flag alone explains why no request
    // arrives. A development build reports its own version with an empty address, which sets it
    // apart from a failed check, where there is no information.
    qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());
    utils::override_compiled_code(false);
    std::tie(exists, info) = run_check();
    EXPECT_FALSE(exists);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->version(), "1.9.19");
    EXPECT_EQ(info->uri(), "");
    EXPECT_TRUE(stub.requests().isEmpty());
}

TEST_F(UpdateCheck, ASecondCheckWhileOneRunsIsAnsweredAtOnce)
{
    stub.set_reply({200, version_answer("2.0.0"), 800});
    CheckForUpdatesThread first;
    CheckForUpdatesThread second;
    first.start();
    // Once the stub has the request, the first check is known to be under way. Starting both
    // threads together would leave open which of them gets to ask.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stub.requests().size() == 1; }, 20000));
    second.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished() && second.isFinished(); }, 10000));
    EXPECT_TRUE(first.res.first);
    EXPECT_FALSE(second.res.first);
    ASSERT_TRUE(second.res.second.has_value());
    EXPECT_EQ(second.res.second->version(), "1.9.19");
    EXPECT_EQ(second.res.second->uri(), "");
    EXPECT_EQ(stub.requests().size(), 1);
    // The guard is clear again afterwards.
    stub.set_reply({200, version_answer("2.0.0")});
    // If the guard were still set, this check would be turned away like the second one: no update,
    // and the request count would stay at 1.
    EXPECT_TRUE(run_check().first);
    EXPECT_EQ(stub.requests().size(), 2);
}

TEST_F(UpdateCheck, AServiceThatIsNotThereMeansNoUpdate)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    // Listening and closing again yields a port number that was free a moment ago, so nothing
    // should be answering there when the check connects.
    closed.close();
    service_addresses::set_service_base_url_for_tests(QUrl(QStringLiteral("https://127.0.0.1:%1/api/").arg(port)));
    const auto [exists, info] = run_check();
    EXPECT_FALSE(exists);
    EXPECT_FALSE(info.has_value());
}

TEST(ServiceAddress, IsTheBuildsOwnWhateverTheEnvironmentSays)
{
    const QUrl built(QString::fromUtf8(config::GLOBAL_SERVICE_BASE_URL));
    EXPECT_EQ(service_addresses::service_base_url(), built);
    // Each variable is set, tried and removed in turn, so a failure names the one that had an
    // effect and none reaches later tests.
    for (const char* variable : {"VELMORA_SERVICE_BASE_URL", "VELMORA_GLOBAL_SERVICE_BASE_URL", "GLOBAL_SERVICE_BASE_URL"}) {
        qputenv(variable, "https://127.0.0.1:1/api/");
        EXPECT_EQ(service_addresses::service_base_url(), built) << variable;
        qunsetenv(variable);
    }
}

TEST(UpdaterFiles, ALeftoverUpdaterIsTidied)
{
    // A folder that held either file ends with updater.exe and without the .old one; an empty
    // folder stays empty. In the second row the .old file is alone, and updater.exe must exist
    // afterwards.
    const struct {
        bool current;
        bool old;
        bool current_after;
        bool old_after;
    } cases[] = {{true, true, true, false}, {false, true, true, false}, {true, false, true, false},
                 {false, false, false, false}};
    for (const auto& c : cases) {
        keelwork_test::TempDir folder;
        const QString dir = QString::fromStdString(folder.path().string());
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement, before the tidying starts.
        if (c.current)
            QFile(dir + "/updater.exe").open(QIODevice::WriteOnly);
        if (c.old)
            QFile(dir + "/updater.exe.old").open(QIODevice::WriteOnly);
        updater::tidy_updater_files(dir);
        EXPECT_EQ(QFile::exists(dir + "/updater.exe"), c.current_after);
        EXPECT_EQ(QFile::exists(dir + "/updater.exe.old"), c.old_after);
    }
}

}  // namespace
}  // namespace update_test
