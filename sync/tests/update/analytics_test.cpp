#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QUrlQuery>

#include "data_collect.h"

namespace update_test {
namespace {

TEST(AnalyticsQuery, CarriesEveryKeyInOrderWithValuesEncoded)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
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
        EXPECT_TRUE(query.contains(QStringLiteral("&_id=&uid=&e_c=import_files&e_a=import&e_n=import-finished&e_v=") +
                                   c.sent + QStringLiteral("&res=%1x%2&dimension1=1.9.19").arg(screen.width()).arg(screen.height())))
            << query.toStdString();
        EXPECT_EQ(QUrlQuery(query).queryItemValue("e_v", QUrl::FullyDecoded), QString::fromUtf8(c.read));
        const QString rand = QUrlQuery(query).queryItemValue("rand");
        bool number = false;
        rand.toDouble(&number);
        EXPECT_TRUE(number && rand.contains('.')) << rand.toStdString();
    }
}

}  // namespace
}  // namespace update_test
