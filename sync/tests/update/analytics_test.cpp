/*
 * Checks the usage and crash reports that DataCollector produces, partly from the strings it
 * builds and partly from the requests that arrive at a local HTTPS stub. The Analytics fixture
 * directs the collector to the stub through environment variables and switches the user-experience
 * plan on. Collector and configuration are shared by the whole process, so TearDown() puts plan
 * and variables back. Tests trigger events, wait with reports() until enough requests have come,
 * and then compare the decoded queries.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QUrlQuery>

#include "common/configuration_manager.h"
#include "data_collect.h"
#include "httpsStub.h"
#include "main.h"
#include "support/testSupport.h"

namespace update_test {
namespace {

TEST(AnalyticsQuery, CarriesEveryKeyInOrderWithValuesEncoded)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Each value is checked in two forms: as text in the query and as it reads after decoding.
    // Booleans are written with a capital letter, and characters with a meaning in a query (&, =,
    // #, +, %) must be escaped, or the value would end early or change.
    const struct {
        QVariant value;
        const char* sent;  // as it appears in the query
        const char* read;  // as the endpoint decodes it
    } cases[] = {
        {1, "1", "1"},
        {true, "True", "True"},
        {false, "False", "False"},
        {QStringLiteral("zh-CN"), "zh-CN", "zh-CN"},
        {QStringLiteral("a b&c=d#e+f%g"), "a%20b%26c%3Dd%23e%2Bf%25g", "a b&c=d#e+f%g"},
        {QStringLiteral("中"), "%E4%B8%AD", "中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        const QString query =
            DataCollector::instance()->_make_query("import_files", "import", "import-finished", c.value);
        EXPECT_TRUE(query.startsWith("idsite=7&rec=1&ca=1&apiv=1&rand=")) << query.toStdString();
        // Matched as one unbroken piece, which also proves the order of the keys and that _id and
        // uid are sent empty.
        EXPECT_TRUE(query.contains(QStringLiteral("&_id=&uid=&e_c=import_files&e_a=import&e_n=import-finished&e_v=") +
                                   c.sent + QStringLiteral("&res=%1x%2&dimension1=1.9.19").arg(screen.width()).arg(screen.height())))
            << query.toStdString();
        EXPECT_EQ(QUrlQuery(query).queryItemValue("e_v", QUrl::FullyDecoded), QString::fromUtf8(c.read));
        const QString rand = QUrlQuery(query).queryItemValue("rand");
        bool number = false;
        rand.toDouble(&number);
        // Must read as a number and contain a point, so a whole number would not pass.
        EXPECT_TRUE(number && rand.contains('.')) << rand.toStdString();
    }
}

// The user-experience plan on, and the endpoint the loopback stub.
class Analytics : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELMORA_ANALYTICS_URL", stub.url("/matomo.php").toString().toUtf8());
        qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());
        set_plan(true);
    }
    void TearDown() override
    {
        set_plan(false);
        qunsetenv("VELMORA_ANALYTICS_URL");
        qunsetenv("VELMORA_CA_FILE");
    }
    static void set_plan(bool on) { ConfigurationManager::instance().privacy_settings.set_user_experience_plan(on); }

    // The query of each request the stub has received, decoded.
    QList<QUrlQuery> reports(qsizetype count)
    {
        // Returns as soon as count requests are there, so more may follow. After a timeout the
        // failure is recorded but the shorter list is still returned, so callers check the size
        // before they use an entry.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stub.requests().size() >= count; }, 10000));
        QList<QUrlQuery> queries;
        for (const QString& request : stub.requests())
            queries << QUrlQuery(QUrl(request).query());
        return queries;
    }

    // A new fixture object is made for each test, so the count of requests starts from zero every
    // time.
    HttpsStub stub;
};

TEST_F(Analytics, NothingLeavesWhileThePlanIsOff)
{
    set_plan(false);
    DataCollector* collector = DataCollector::instance();
    collector->on_import_finished({"/shoot/a.wav"});
    collector->export_davinci(false);
    collector->track_events("import_files", "import", {{"a", 1}});
    collector->capture_exception("std::runtime_error", "boom", "Traceback (most recent call last):\n  File \"x.cpp\", line 3, in f\nstd::runtime_error: boom");
    set_plan(true);
    // One event sent with the plan on proves that the route to the stub works, so the silence
    // before it is down to the plan.
    collector->export_davinci(false);
    const QList<QUrlQuery> sent = reports(1);
    // Gives a report that was wrongly sent while the plan was off time to arrive before the count
    // is taken.
    QTest::qWait(200);
    ASSERT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(sent.first().queryItemValue("e_n"), "Davinci");
    EXPECT_EQ(sent.first().queryItemValue("e_v"), "False");
}

TEST_F(Analytics, UsageEventsCarryTheirFixedNamesAndNoContent)
{
    DataCollector* collector = DataCollector::instance();
    // Two files make a single report with the value 1, so neither their number nor their paths are
    // sent.
    collector->on_import_finished({"/secret/shoot/a.wav", "/secret/shoot/b.mov"});
    collector->on_sync_succeed();
    collector->export_aaf(true);
    collector->export_xml(false);
    collector->export_fcpxml(true);
    collector->user_bits(2);
    collector->feedback("a@b.cd", "issue", "my words", {"https://x/y.png"});
    const QList<QUrlQuery> sent = reports(7);
    ASSERT_EQ(sent.size(), 7);
    // Requests travel on parallel connections: compare them in a fixed order.
    QList<QStringList> got;
    for (const QUrlQuery& query : sent)
        got << QStringList{query.queryItemValue("e_c"), query.queryItemValue("e_a"), query.queryItemValue("e_n"),
                           query.queryItemValue("e_v")};
    QList<QStringList> expected = {
        {"import_files", "import", "import-finished", "1"}, {"sync", "sync", "sync-succeed", "1"},
        {"export_timeline", "export", "AAF", "True"},         {"export_timeline", "export", "XML", "False"},
        {"export_timeline", "export", "FCPXML", "True"},      {"user_bits", "sync_type", "user_bits", "TimeCodeAndUserBits"},
        {"feedback", "feedback", "feedback-uploaded", "1"},
    };
    const auto by_text = [](const QStringList& a, const QStringList& b) { return a.join('|') < b.join('|'); };
    // Both lists are sorted by the same rule, the four fields joined into one text, so the order
    // of arrival doesn't matter.
    std::sort(got.begin(), got.end(), by_text);
    std::sort(expected.begin(), expected.end(), by_text);
    EXPECT_EQ(got, expected);
    for (const QString& request : stub.requests()) {
        // Searches the raw requests, where the @ of the address would appear as %40.
        EXPECT_FALSE(request.contains("secret") || request.contains("a%40b") || request.contains("words"));
    }
    EXPECT_THROW(collector->user_bits(4), std::out_of_range);
    EXPECT_EQ(formatted_sync_type(3), "TimeCodeAndSoundRoll");
}

TEST_F(Analytics, BulkBodyIsOneLineOfJsonWithAQueryPerEvent)
{
    const QByteArray body = DataCollector::instance()->_bulk_body("import_files", "import", {{"a b&c", 1}, {"é", 2}});
    // Python's json module reads it back and writes the very same bytes.
    const auto round_trip = keelwork_test::runCommand(
        {"/usr/bin/python3", "-c",
         "import json,sys; t=sys.argv[1]; d=json.loads(t); print(json.dumps(d, ensure_ascii=False) == t, len(d['requests']))",
         body.toStdString()});
    EXPECT_EQ(round_trip.output, "True 2\n") << body.toStdString();
    EXPECT_TRUE(body.startsWith("{\"requests\": [\"?idsite="));
    // Without events the body is still a complete JSON object with an empty list.
    EXPECT_EQ(DataCollector::instance()->_bulk_body("c", "a", {}), "{\"requests\": []}");
}

// Kept from being inlined, so that the function has a stack frame of its own and its name can
// appear in the trace.
__attribute__((noinline)) void third_level() { throw std::runtime_error("deep & broken = true"); }
// Each call is followed by a barrier, so that no call becomes a jump that leaves no frame.
__attribute__((noinline)) void second_level() { third_level(); asm volatile("" ::: "memory"); }
__attribute__((noinline)) void first_level() { second_level(); asm volatile("" ::: "memory"); }

struct Handler {
    __attribute__((noinline)) void slot() { first_level(); asm volatile("" ::: "memory"); }  // the line reported
};
// Counts back to the line of slot(), so this constant must stay exactly two lines below it.
constexpr int SlotLine = __LINE__ - 2;

TEST_F(Analytics, AnErrorThreeCallsDeepIsReportedByTheSlotItLeft)
{
    Handler handler;
    try {
        handler.slot();
    } catch (...) {
        // Called inside the catch block, because the exception is current just there.
        handle_current_exception();
    }
    const QList<QUrlQuery> sent = reports(1);
    ASSERT_EQ(sent.size(), 1);
    const QUrlQuery& crash = sent.first();
    EXPECT_TRUE(crash.queryItemValue("cra_ru", QUrl::FullyDecoded).endsWith("analytics_test.cpp"))
        << crash.queryItemValue("cra_ru").toStdString();
    // The place reported is the call in slot(), not the throw three levels further down.
    EXPECT_EQ(crash.queryItemValue("cra_rl").toInt(), SlotLine);
    // The type is sent without its namespace, while the last line of the trace keeps
    // std::runtime_error.
    EXPECT_EQ(crash.queryItemValue("cra_tp"), "runtime_error");
    // The message contains & and =, so it arrives whole just when it has been escaped in the
    // query.
    EXPECT_EQ(crash.queryItemValue("cra", QUrl::FullyDecoded), "deep & broken = true");
    const QString trace = crash.queryItemValue("cra_st", QUrl::FullyDecoded);
    EXPECT_TRUE(trace.startsWith("version: 1.9.19\n\nTraceback (most recent call last):\n")) << trace.toStdString();
    // The trace has to name the whole chain, from the slot down to the function that threw.
    for (const char* frame : {"in slot", "in first_level", "in second_level", "in third_level"})
        EXPECT_TRUE(trace.contains(frame)) << frame << "\n" << trace.toStdString();
    EXPECT_TRUE(trace.endsWith("std::runtime_error: deep & broken = true"));
    // A crash report is a kind of its own and must not carry the keys of a usage event.
    for (const char* key : {"e_c", "e_a", "e_n", "e_v"})
        EXPECT_FALSE(crash.hasQueryItem(key));
}

}  // namespace
}  // namespace update_test
