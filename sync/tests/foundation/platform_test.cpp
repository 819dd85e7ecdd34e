/*
 * Pins the build constants and what the program says about the system it runs on. The device
 * number and user agent are checked twice: once for the running machine, and once through
 * functions that take the system facts as an argument, so other systems can be covered from Linux.
 * The expected strings are written out in full, so a new version number means changing them here
 * as well. The data path test changes process-wide settings and puts them back.
 */
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include "common/enums.h"
#include "config.h"
#include "support/testSupport.h"
#include "utils.h"

namespace {

TEST(BuildConstants, VersionParts)
{
    EXPECT_STREQ(config::VERSION, "1.9.19");
    // The full version is the major part "1.9" and the minor part "19" joined by a dot.
    EXPECT_EQ(QString::fromUtf8(config::VERSION),
              QString::fromUtf8(config::MAJOR_VERSION) + "." + config::MINOR_VERSION);
    EXPECT_STREQ(config::APP_NAME, "Velmora TC Sync");
    EXPECT_STREQ(config::ENV, "prod");
    EXPECT_STREQ(config::BUILD_NUMBER, "111");
    EXPECT_STREQ(config::STAGE, "");
    // A full Git commit id: 40 hexadecimal digits in lower case, with nothing before or after.
    const QRegularExpression revision(QStringLiteral("^[0-9a-f]{40}$"));
    EXPECT_TRUE(revision.match(QString::fromLatin1(config::SYNC_COMMIT_ID)).hasMatch());
    EXPECT_TRUE(revision.match(QString::fromLatin1(config::SYNC_SDK_COMMIT_ID)).hasMatch());
    // An absolute HTTPS address: relative endpoints land beneath /api/ on its host, the update
    // check's absolute path replaces the path on the same host.
    const QUrl base(QString::fromUtf8(config::GLOBAL_SERVICE_BASE_URL));
    EXPECT_EQ(base.scheme(), "https");
    EXPECT_FALSE(base.host().isEmpty());
    // The closing slash matters: without it, resolving a relative address would replace "api"
    // instead of adding to it.
    EXPECT_EQ(base.path(), "/api/");
    // The authority includes a port if one is set, so the comparison holds for such an address
    // too.
    const QString host = "https://" + base.authority();
    EXPECT_EQ(base.resolved(QUrl("feedback/submit/?device=6")).toString(), host + "/api/feedback/submit/?device=6");
    EXPECT_EQ(base.resolved(QUrl("/api/version/sync/?device=6")).toString(), host + "/api/version/sync/?device=6");
}

TEST(PlatformFacts, ThisLinuxMachine)
{
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_TRUE(utils::is_linux());
    EXPECT_FALSE(utils::is_macos());
    EXPECT_FALSE(utils::is_windows());
    // The agent carries the major version 1.9, not the full 1.9.19.
    EXPECT_EQ(utils::user_agent(), QStringLiteral("Velmora TC Sync/1.9 (X11; Linux; %1)").arg(name.machine));
    EXPECT_EQ(utils::get_default_save_target(), QString());
    EXPECT_EQ(utils::machine_id(), 6);  // the Windows number: the service knows no Linux
    // Five pairs of lower-case hex digits each followed by a colon, then a sixth pair.
    EXPECT_TRUE(QRegularExpression("^([0-9a-f]{2}:){5}[0-9a-f]{2}$").match(utils::mac_address()).hasMatch());
}

TEST(PlatformFacts, DeviceNumberAndUserAgentBySystem)
{
    struct Case {
        utils::SystemFacts facts;
        int machine;
        const char* agent;
    };
    // Darwin gives 7 on arm64 and 8 on x86_64; the other systems listed give 6. The agent names an
    // Intel Mac even for arm64 and writes the system version with underscores, so 14.2.1 becomes
    // 14_2_1. An unknown system falls back to its own name and machine.
    const Case cases[] = {
        {{"Darwin", "arm64", "", "14.2.1"}, 7, "Velmora TC Sync/1.9 (Macintosh; Intel Mac OS X 14_2_1)"},
        {{"Darwin", "x86_64", "", "15"}, 8, "Velmora TC Sync/1.9 (Macintosh; Intel Mac OS X 15)"},
        {{"Darwin", "arm64", "", ""}, 7, "Velmora TC Sync/1.9 (Macintosh; Intel Mac OS X )"},
        {{"Windows", "AMD64", "10.0.19045", ""}, 6, "Velmora TC Sync/1.9 (Windows NT 10.0.19045; AMD64)"},
        {{"Linux", "aarch64", "#1 SMP", ""}, 6, "Velmora TC Sync/1.9 (X11; Linux; aarch64)"},
        {{"FreeBSD", "amd64", "", ""}, 6, "Velmora TC Sync/1.9 (FreeBSD; amd64)"},
        // Whole names with exact case only.
        {{"linux", "x86_64", "", ""}, 6, "Velmora TC Sync/1.9 (linux; x86_64)"},
        {{"DarwinOS", "arm64", "", ""}, 6, "Velmora TC Sync/1.9 (DarwinOS; arm64)"},
        {{"WINDOWS", "x86", "", ""}, 6, "Velmora TC Sync/1.9 (WINDOWS; x86)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::machine_id_for(c.facts), c.machine) << c.facts.system.toStdString();
        EXPECT_EQ(utils::user_agent_for(c.facts), QString::fromUtf8(c.agent));
    }
}

TEST(PlatformFacts, ApplicationDataPathFollowsTheApplicationName)
{
    // The name is part of the path and is shared by the whole process, so it is kept for restoring
    // at the end.
    const QString saved = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("velmora-tc-sync"));
    const QByteArray data_home = qgetenv("XDG_DATA_HOME");
    // A home of this run's own: what another process made in a fixed folder would show here.
    const keelwork_test::TempDir scratch;
    const QString home = QString::fromStdString((scratch / "data-home").string());
    qputenv("XDG_DATA_HOME", home.toUtf8());
    EXPECT_EQ(utils::application_data_path(), home + QStringLiteral("/velmora-tc-sync"));
    EXPECT_FALSE(QDir(utils::application_data_path()).exists());  // never created here
    // A null result means the variable was not set at all, which differs from set but empty;
    // restoring keeps that difference.
    if (data_home.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", data_home);
    QCoreApplication::setApplicationName(saved);
}

}  // namespace
