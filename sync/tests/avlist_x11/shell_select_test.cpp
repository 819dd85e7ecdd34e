// "Ctrl+A" pressed on the main window selects every row of the media panel's current view.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app.h"
#include "app_log.h"
#include "avlist/avlist_manager.h"
#include "common/language_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "main.h"
#include "support/testSupport.h"

// The key goes to the main window, not to the list, so the test covers the route from the window
// to the panel as well as the selection itself.
TEST(ShellShortcut, CtrlAOnTheMainWindowSelectsEveryRowOfTheCurrentView)
{
    keelwork_test::TempDir dir;
    QStringList paths;
    for (const char* name : {"a.wav", "b.wav"}) {
        const auto path = dir / name;
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=r=8000:d=0.05", "-c:a", "pcm_s16le", path.string()}));
        paths.append(QString::fromStdString(path.string()));
    }
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    auto window = std::make_unique<Window>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* app = qobject_cast<App*>(window->centralWidget());
    ASSERT_NE(app, nullptr);
    // The spy is attached before the import starts, so the signal cannot be missed.
    QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
    sdk()->import_files(paths);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    // Lets work already queued on the event loop run before the rows are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(app->avlist->avlist->list_widget->count(), 2);

    // Qt matches a window's shortcuts only while that window is active, so the key waits for
    // activation.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(app->avlist->avlist->selected_items().size(), 2);
    EXPECT_TRUE(app->avlist->avgrid->selected_items().isEmpty()) << "only the view of the current mode";
    sdk()->remove_files(paths);
    // The window is destroyed while the log is still up, so its teardown runs before the shutdown.
    window.reset();
    app_log::shutdown();
}
