/*
 * Checks that switching the language retranslates living widgets, records the choice and saves it
 * only when asked, and that missing keys and unknown language numbers have a defined result. A
 * switch takes two steps: set_language changes the language, then the posted LanguageChange events
 * reach the widgets and the mixin calls their _retranslate_ui. Language, settings object and
 * settings file are shared by the whole process, so the fixture resets what its tests touch;
 * locale detection runs in child processes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLabel>
#include <cstdlib>

#include "common/configuration_manager.h"
#include "common/i18n_extensions.h"
#include "common/language_manager.h"
#include "data_home.h"
#include "support/grabSupport.h"

namespace {

using Language = LanguageManager::Language;

// Counts its retranslations, so a test can tell a repeated switch to the same language from one
// that did nothing, though the text is the same.
class TranslatedLabel : public I18nWidget<QLabel> {
public:
    // The first text is set here because a virtual call made in a base class constructor would not
    // reach this override.
    TranslatedLabel() { _retranslate_ui(); }
    int retranslations = 0;

protected:
    void _retranslate_ui() override
    {
        ++retranslations;
        setText(translate("home_import") + QLatin1Char(' ') + translate("sync_ubit_confirm"));
    }
};

// Carries the mixin without texts of its own.
class PlainLabel : public I18nWidget<QLabel> {};

// Qt posts the language change to every window; deliver it as the event loop would.
void switch_language(int language, bool need_save = true)
{
    // The order matters: the events exist only after set_language. The null receiver means all
    // receivers, and the type filter leaves other kinds of events queued.
    LanguageManager::instance().set_language(language, need_save);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

QByteArray app_settings_file()
{
    // The marker keeps a missing file apart from an empty one.
    QFile file(ConfigurationManager::instance().app_settings_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

class LocalisationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The private data folder starts empty, so the settings folder may have to be made before
        // a save can work. Removing the file lets a test see whether its own switch wrote one.
        QDir().mkpath(QFileInfo(ConfigurationManager::instance().app_settings_path()).path());
        QFile::remove(ConfigurationManager::instance().app_settings_path());
    }
    // Puts English back without saving, so that a test's last language does not leak into the
    // next.
    void TearDown() override { LanguageManager::instance().set_language(Language::English, false); }
};

}  // namespace

TEST_F(LocalisationTest, SwitchingLanguageRetranslatesWidgetsAndRecordsTheChoice)
{
    // The language is set before the label is made, since its constructor already translates.
    switch_language(Language::English, false);
    TranslatedLabel label;
    PlainLabel plain;
    plain.setText("fixed");
    EXPECT_EQ(label.text(), "Import Confirm");

    switch_language(Language::Chinese, false);
    EXPECT_EQ(label.text(), QStringLiteral("导入 确认"));
    EXPECT_EQ(plain.text(), "fixed");
    EXPECT_EQ(ConfigurationManager::instance().app_settings.language(), 2);
    EXPECT_EQ(app_settings_file(), "<none>");  // not asked to save
    label.resize(200, 40);
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&label, "translated_label_zh")));

    const int before = label.retranslations;
    switch_language(Language::Chinese);  // the same language again: a fresh catalogue
    // Exactly one more: the repeated switch is not skipped as unchanged, and it reaches the label
    // once.
    EXPECT_EQ(label.retranslations, before + 1);
    EXPECT_EQ(app_settings_file(), R"({"language": 2})");

    switch_language(Language::English);
    EXPECT_EQ(label.text(), "Import Confirm");
    EXPECT_EQ(app_settings_file(), R"({"language": 1})");
    switch_language(Language::Auto);
    EXPECT_EQ(ConfigurationManager::instance().app_settings.language(), 0);  // not the resolved one
    EXPECT_EQ(app_settings_file(), R"({"language": 0})");
}

TEST_F(LocalisationTest, MixinKeepsTheWidgetsOwnChangeHandling)
{
    // QLabel drops its cached size when its font changes; the mixin must pass that on.
    TranslatedLabel label;
    // Asking for the size first fills QLabel's cache; without that the test would pass even if the
    // font change never reached QLabel.
    const QSize small = label.sizeHint();
    QFont font = label.font();
    // A font set in points reports a pixel size of -1, which cannot be scaled, so 40 is used then.
    font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() * 3 : 40);
    label.setFont(font);
    EXPECT_GT(label.sizeHint().height(), small.height());
}

TEST_F(LocalisationTest, MissingKeysShowThemselves)
{
    LanguageManager::instance().set_language(Language::Chinese, false);
    const QString unknown = QStringLiteral("no_such_key");
    EXPECT_EQ(I18nMixin::translate(unknown), unknown);
    const char* uninstall = "install_uninstall_text";  // only in the English catalogue
    // A key the Chinese catalogue lacks comes back as it is, not as the English text.
    EXPECT_EQ(I18nMixin::translate(uninstall), QString::fromLatin1(uninstall));
    LanguageManager::instance().set_language(7, false);  // any other number: English
    EXPECT_NE(I18nMixin::translate(uninstall), QString::fromLatin1(uninstall));
    EXPECT_EQ(I18nMixin::translate("home_import_exception_group"), "Group");
}

TEST(LanguageManager, NamesAndNumbers)
{
    const LanguageManager& languages = LanguageManager::instance();
    const int automatic = languages.get_language(Language::Auto);
    EXPECT_TRUE(automatic == Language::English || automatic == Language::Chinese);
    EXPECT_EQ(languages.get_language(1), 1);
    // Numbers other than Auto pass through unchanged, 7 included; it is the name lookup that falls
    // back to English.
    EXPECT_EQ(languages.get_language(7), 7);
    EXPECT_EQ(languages.get_language_name(7), "en-US");
    EXPECT_EQ(languages.get_language_name(1), "en-US");
    EXPECT_EQ(languages.get_language_name(2), "zh-CN");
}

// Auto follows the system locale's language, which a process reads once: one child per locale.
TEST(LanguageManager, AutoFollowsTheSystemLocale)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* locale;
        const char* confirm;
        const char* name;
    };
    const Case cases[] = {
        {"zh_TW.UTF-8", "确认", "zh-CN"},
        {"zh_HK.UTF-8", "确认", "zh-CN"},
        {"zh_CN.UTF-8", "确认", "zh-CN"},
        {"fr_FR.UTF-8", "Confirm", "en-US"},
        {"en_US.UTF-8", "Confirm", "en-US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        velmora_test::ScopedDataHome home;
        const QByteArray saved_all = qgetenv("LC_ALL");
        const QByteArray saved_lang = qgetenv("LANG");
        // Set before the child starts, which inherits both variables and reads its locale from
        // them. LC_ALL outranks LANG, so setting LANG alone could have no effect.
        qputenv("LC_ALL", c.locale);
        qputenv("LANG", c.locale);
        EXPECT_EXIT(
            {
                LanguageManager& languages = LanguageManager::instance();
                languages.set_language(Language::Auto, false);
                const bool text = I18nMixin::translate("sync_ubit_confirm") == QString::fromUtf8(c.confirm);
                const bool name = languages.get_language_name(Language::Auto) == c.name;
                const bool stored = ConfigurationManager::instance().app_settings.language() == 0;
                const bool no_file = !QFileInfo::exists(ConfigurationManager::instance().app_settings_path());
                std::exit(text && name && stored && no_file ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        // A variable that was unset comes back set but empty, which the locale lookup treats the
        // same way.
        qputenv("LC_ALL", saved_all);
        qputenv("LANG", saved_lang);
    }
}
