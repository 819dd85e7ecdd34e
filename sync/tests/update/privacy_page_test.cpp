/*
 * Clicks through the privacy settings page and compares three results of each choice: the JSON
 * file on disk, the value held by ConfigurationManager, and the toast shown to the user. A second
 * test follows the page's two link buttons to the addresses they open. ConfigurationManager, the
 * settings file, the environment and the URL handlers outlive a single test, so the fixture and
 * the test bodies put back what they change.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/configuration_manager.h"
#include "common/i18n_extensions.h"
#include "common/language_manager.h"
#include "components/info_bar.h"
#include "settings/privacy_setting.h"
#include "support/grabSupport.h"
#include "support/testSupport.h"
#include "urlWatcher.h"

namespace update_test {
namespace {

// With no toast on record this gives an empty string, so a comparison fails normally instead of
// reading through a null pointer.
QString toast_text()
{
    Toast* toast = ToastManager::instance()->info_bar;
    return toast ? toast->content : QString();
}

class PrivacyPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        QFile::remove(path());
        // The program's start-up makes the data folder (its logs go there); this page alone
        // does not, and each test process starts from an empty data home.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        ConfigurationManager::instance().privacy_settings.set_user_experience_plan(false);
        window.resize(800, 600);
        page = new PrivacySetting;
        // The window owns the page from here on and deletes it with itself, which is why TearDown
        // has no delete for it.
        page->setParent(&window);
        page->resize(800, 600);
        window.show();
    }
    void TearDown() override
    {
        // The switch test ends with a folder at this path, which QFile::remove cannot delete;
        // after other outcomes it is a plain file or nothing. Both calls are needed to cover the
        // two.
        QDir(path()).removeRecursively();
        QFile::remove(path());
        ConfigurationManager::instance().privacy_settings.set_user_experience_plan(false);
        QDesktopServices::unsetUrlHandler("https");
    }
    static QString path() { return ConfigurationManager::instance().privacy_settings_path(); }
    static QString stored() { return QString::fromStdString(keelwork_test::readFile(path().toStdString())); }
    void click_switch() { QTest::mouseClick(page->_check_box, Qt::LeftButton, {}, QPoint(20, 20)); }

    QWidget window;
    PrivacySetting* page = nullptr;
};

// Both ways of storing, and a choice that cannot be stored: the second half puts a folder where
// the file goes.
TEST_F(PrivacyPage, TheSwitchIsStoredBeforeItIsConfirmedAndTakenBackWhenItCannotBe)
{
    EXPECT_FALSE(page->_check_box->isChecked());
    EXPECT_EQ(page->_check_box->accessibleName(), "User Experience Optimization Plan");
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(page, "privacy_page")));

    click_switch();
    EXPECT_TRUE(page->_check_box->isChecked());
    EXPECT_EQ(stored(), R"({"userExperiencePlan": true})");
    EXPECT_EQ(toast_text(), "User Experience Optimization Plan is open.");
    // A page built later starts from what is stored.
    PrivacySetting again;
    EXPECT_TRUE(again._check_box->isChecked());

    click_switch();
    EXPECT_EQ(stored(), R"({"userExperiencePlan": false})");
    EXPECT_FALSE(ConfigurationManager::instance().privacy_settings.user_experience_plan());
    EXPECT_EQ(toast_text(), "User Experience Optimization Plan is closed.");

    // A choice that cannot be stored is taken back.
    ASSERT_TRUE(QFile::remove(path()));
    // The file has to be removed first, because mkpath cannot create a folder where a file stands.
    // The switch is off at this point, so the next click tries to turn it on and must end up off
    // again.
    ASSERT_TRUE(QDir().mkpath(path()));
    click_switch();
    EXPECT_FALSE(page->_check_box->isChecked());
    EXPECT_FALSE(ConfigurationManager::instance().privacy_settings.user_experience_plan());
    EXPECT_EQ(toast_text(), I18nMixin::translate("setting_save_failed"));
}

TEST_F(PrivacyPage, LinksCarryTheStoredLanguage)
{
    qputenv("VELMORA_WEBSITE_URL", "https://site.example");
    QList<QUrl> opened;
    UrlWatcher browser([&](const QUrl& url) { opened << url; });
    QDesktopServices::setUrlHandler("https", &browser, "open");
    // Stored values 0 and 1 share one code, and a value outside the known ones, here 7, falls back
    // to en-US.
    const struct {
        int stored;
        const char* code;
    } cases[] = {{0, "en-US"}, {1, "en-US"}, {2, "zh-CN"}, {3, "zh-Tw"}, {7, "en-US"}};
    for (const auto& c : cases) {
        ConfigurationManager::instance().app_settings.set_language(c.stored);
        QTest::mouseClick(page->_user_experience_button, Qt::LeftButton);
        QTest::mouseClick(page->_privacy_policy_button, Qt::LeftButton);
        // The list keeps growing over the cases, so only its last two entries belong to this one:
        // the plan link, clicked first, is next to last. The size is checked before the index is
        // computed from it.
        ASSERT_GE(opened.size(), 2);
        EXPECT_EQ(opened.at(opened.size() - 2), QUrl(QStringLiteral("https://site.example/ueoplan?lang=") + c.code));
        EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://site.example/agreement/privacy?lang=") + c.code));
    }
    ConfigurationManager::instance().app_settings.set_language(0);
    qunsetenv("VELMORA_WEBSITE_URL");
}

}  // namespace
}  // namespace update_test
