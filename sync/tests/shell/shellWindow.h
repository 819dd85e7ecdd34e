// The main window built in the test process, as start-up builds it.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "app.h"
#include "app_log.h"
#include "common/appPaths.h"
#include "common/language_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "main.h"
#include "utils.h"

namespace shell_test {

// Gives each test a newly built, exposed window and a pointer to its central widget. Paths,
// English texts and the SDK instance are set up once per process, before the first window. After
// each test the window goes before the log is shut down.
class ShellWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const bool ready = [] {
            SetAppSupportPath(utils::application_data_path().toStdString());
            LanguageManager::instance().set_language(LanguageManager::Language::English, false);
            SyncSdkWrapper::instance();
            return true;
        }();
        (void)ready;
    }

    void SetUp() override
    {
        window = std::make_unique<Window>();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        app = qobject_cast<App*>(window->centralWidget());
        ASSERT_NE(app, nullptr);
    }

    void TearDown() override
    {
        window.reset();
        app_log::shutdown();
    }

    std::unique_ptr<Window> window;
    // Owned by the window: a test that rebuilds the window must fetch it again.
    App* app = nullptr;
};

}  // namespace shell_test
