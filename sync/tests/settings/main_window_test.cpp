// The dialog over the real main window: it covers the window, and a language confirmed in it
// re-texts the window behind it at once.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app.h"
#include "avlist/import_gui.h"
#include "common/configuration_manager.h"
#include "main.h"
#include "settings/app_settings.h"
#include "settings/settings_dialog.h"
#include "settingsFixture.h"

namespace settings_test {
namespace {

using MainWindow = SettingsTest;

// Opens the real Window, finds its import label, and compares that label with the translation
// catalogue before and after a language is confirmed in the settings dialog. The checks inside the
// second lambda run while the dialog is open over the window; the last ones run after it has
// closed, to show that the change stays.
TEST_F(MainWindow, TheDialogCoversItAndALanguageChoiceReachesIt)
{
    auto main_window = std::make_unique<Window>();
    main_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_window.get()));
    auto* import = main_window->findChild<ImportWidget*>();
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->import_label->text(), I18nMixin::translate("home_import"));
    // Kept as the old text, so that the wait below can notice the label changing.
    const QString english = import->import_label->text();

    EXPECT_TRUE(while_open([&] { SettingDialogManager::instance()->show_system(main_window.get()); },
                           [&](SettingsDialog* dialog) {
        EXPECT_EQ(dialog->parentWidget(), main_window.get());
        EXPECT_EQ(dialog->geometry(), main_window->rect());
        EXPECT_EQ(dialog->content->geometry().center(), dialog->rect().center());
        auto* language = dialog->system_settings->findChild<LanguageSetting*>();
        // Row 2 is also the value stored for this language, as the check after the dialog
        // confirms.
        language->languages_widget->setCurrentRow(2);
        QTest::mouseClick(language->confirm_button, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return import->import_label->text() != english; }, 10000));
        EXPECT_EQ(dialog->sync_button->text(), QStringLiteral("同步设置"));
    }));
    // The same expression as at the start now has to yield the new language's text.
    EXPECT_EQ(import->import_label->text(), I18nMixin::translate("home_import"));
    EXPECT_EQ(ConfigurationManager::instance().app_settings.language(), 2);
    main_window.reset();
}

}  // namespace
}  // namespace settings_test
