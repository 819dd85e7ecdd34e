// The main window as start-up builds it: title, size, panes, style, fonts, menus, log file,
// and the central widget's shortcuts, menu-event handlers and playhead link.
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QLayout>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>

#include <clocale>
#include <cmath>

#include "app_menu_bar.h"
#include "avlist/avlist_manager.h"
#include "common/dialog_manager.h"
#include "components/label.h"
#include "player/player.h"
#include "read_audio_tc/read_audio_tc.h"
#include "player/player_sync_manager.h"
#include "shellWindow.h"
#include "support/grabSupport.h"
#include "support/messageCapture.h"
#include "support/testSupport.h"
#include "track/track_container.h"
#include "update/check_for_updates_thread.h"
#include "update/new_version_notify_dialog.h"
#include "update/service_addresses.h"
#include "utils.h"

namespace shell_test {
namespace {

// Compares a freshly built window with the look and layout start-up should give it, then drives it
// through key presses, menu events, splitter drags, timers and slider values. The menu bar,
// language, dialog register, SDK and update settings are shared by the process and outlive a
// window, so tests that change them put them back at their end. Calls that open a modal dialog
// return only once it closes, so the timer that closes it is queued first.
double ratio(const QList<int>& sizes)
{
    // -1 is no real ratio: it marks a splitter without exactly two panes or with a second pane of
    // no height or width, and keeps the division off zero.
    return sizes.size() == 2 && sizes[1] > 0 ? double(sizes[0]) / sizes[1] : -1;
}

// The default 500:300 split of the vertical splitter, unless the upper pane needs more height
// than its share (the tool column's buttons do at the default window size).
double default_vertical_ratio(App* app)
{
    const QList<int> sizes = app->vertical_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // With 800 pixels to share the upper pane gets 500, a ratio of 500 / 300 = 1.67. If its
    // content needs 560, it gets those and the ratio is 560 / 240 = 2.33.
    const int top = std::max(total * 500 / 800, app->vertical_splitter->widget(0)->minimumSizeHint().height());
    return total > top ? double(top) / (total - top) : -1;
}

void drag(QSplitter* splitter, int by)
{
    // Handle 0 of a QSplitter is always hidden; handle 1 is the one between the two panes.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint from = handle->rect().center();
    const QPoint to = from + (splitter->orientation() == Qt::Horizontal ? QPoint(by, 0) : QPoint(0, by));
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // The button that changed and the buttons held are separate arguments: the move must
        // report the left button as held to count as a drag, and the release reports none.
        // sendEvent delivers at once, so the new sizes can be read when drag returns.
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

using ShellWindow = ShellWindowTest;

TEST_F(ShellWindow, OpensTitledSizedStyledWithItsPanesMenusFontsAndLogFile)
{
    EXPECT_EQ(window->windowTitle(), "Velmora TC Sync");
    EXPECT_EQ(window->size(), QSize(1440, 900));
    const Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint;
    // Masking first means each listed flag must be set, while further flags are allowed.
    EXPECT_EQ(window->windowFlags() & flags, flags);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    // Checked on its own because a style sheet that could not be read on either side might compare
    // equal as two empty strings.
    EXPECT_FALSE(window->styleSheet().isEmpty());
    EXPECT_EQ(window->styleSheet(), utils::read_style_sheet("style.qss"));
    EXPECT_EQ(QApplication::font().families().value(0), "Velmora Link C Geos");
    EXPECT_TRUE(QFontDatabase::families().contains("Velmora Link C Geos"));
    // A null locale only asks for the current setting. "C" keeps the point as the decimal
    // separator in C number parsing and printing, whatever the user's locale.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_COLLATE, nullptr), "C");

    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{"", "File", "Edit", "Window", "Help"}));

    // The 10-pixel side margins leave at most 1420 pixels, split into about 652 and 768. That is
    // 0.849, so rounding to whole pixels stays well inside the tolerance.
    EXPECT_NEAR(ratio(app->horizontal_splitter->sizes()), 850.0 / 1000, 0.02);
    // The split is set before the window's style sheet has sized the tool column's buttons, so
    // the upper pane may start a little taller than it needs.
    EXPECT_GT(ratio(app->vertical_splitter->sizes()), default_vertical_ratio(app) - 0.03);
    EXPECT_EQ(app->vertical_splitter->widget(0), app->horizontal_splitter);
    EXPECT_EQ(app->vertical_splitter->widget(1), app->track_container);
    EXPECT_EQ(app->horizontal_splitter->widget(0), app->avlist);
    EXPECT_TRUE(app->horizontal_splitter->widget(1)->isAncestorOf(app->player));
    const QMargins margins = app->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(10, 10, 10, 22));

    EXPECT_TRUE(QFileInfo::exists(utils::application_data_path() + "/" +
                                  QDate::currentDate().toString("yyyy-MM-dd") + ".log"));

    const QImage picture = velmora_test::grabAndSave(window.get(), "main_window");
    EXPECT_EQ(picture.size(), QSize(1440, 900));
    EXPECT_TRUE(velmora_test::hasContent(picture));
    // The banner is drawn: its centre is not the window's background.
    QWidget* banner = app->findChild<ClickableLabel*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->property("pixmap").value<QPixmap>().isNull());
    // The picture is exactly as large as the window, so window coordinates can be used as pixel
    // positions.
    const QPoint centre = banner->mapTo(window.get(), banner->rect().center());
    // The compared pixel, 3 from the left edge and 3 from the bottom, lies in the layout's
    // margins, where no pane is drawn.
    EXPECT_NE(picture.pixelColor(centre), picture.pixelColor(3, picture.height() - 3));
}

TEST_F(ShellWindow, LanguageChangeRetranslatesTheMenusAndSwapsTheBanner)
{
    auto* banner = app->findChild<ClickableLabel*>();
    ASSERT_NE(banner, nullptr);
    // Taken as an image before the switch, so that the later comparison is between pixels and not
    // between two views of the current banner.
    const QImage english_banner = banner->pixmap().toImage();
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    QCoreApplication::processEvents();
    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus << action->text();
    const QImage chinese_banner = banner->pixmap().toImage();
    // The fixture sets English only once per process, so the tests that follow rely on this line.
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QCoreApplication::processEvents();
    // The first menu has no text, so only those after it are compared.
    EXPECT_EQ(menus.mid(1), (QStringList{"文件", "编辑", "窗口", "帮助"}));
    EXPECT_NE(chinese_banner, english_banner);
    EXPECT_EQ(window->menuBar()->actions().value(1)->text(), "File");
}

TEST_F(ShellWindow, EightShortcutsInOrderOnTheCentralWidget)
{
    QStringList keys;
    // Direct children only, so shortcuts belonging to nested panels do not count. Children are
    // listed in the order they were added, which makes this a check of the order as well.
    for (QShortcut* shortcut : app->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        keys << shortcut->key().toString();
    EXPECT_EQ(keys, (QStringList{"Space", "F", "Left", "Right", "Ctrl+O", "Ctrl+A", "Backspace", "Del"}));
}

TEST_F(ShellWindow, DeleteAndBackspaceReachTheCentralWidgetOncePerPressBesideTheMenuItem)
{
    QAction* item = AppMenuBar::instance()->delete_action();
    ASSERT_NE(item, nullptr);
    // The menu item and the central widget both carry Delete. Qt answers two live shortcuts on one
    // key with activatedAmbiguously in place of activated, so the checks below require every press
    // to arrive as a plain activation and the item to stay untriggered.
    EXPECT_EQ(item->shortcut(), QKeySequence(QKeySequence::Delete));  // the menu shows the key
    QSignalSpy item_triggered(item, &QAction::triggered);
    velmora_test::MessageCapture messages;
    // Shortcuts are matched against the active window, so the key presses need it active.
    window->activateWindow();
    for (const auto& [name, key] : {std::pair{"Del", Qt::Key_Delete}, std::pair{"Backspace", Qt::Key_Backspace}}) {
        QShortcut* shortcut = nullptr;
        for (QShortcut* candidate : app->findChildren<QShortcut*>())
            if (candidate->key().toString() == name)
                shortcut = candidate;
        ASSERT_NE(shortcut, nullptr) << name;
        QSignalSpy activated(shortcut, &QShortcut::activated);
        QSignalSpy ambiguous(shortcut, &QShortcut::activatedAmbiguously);
        for (int press = 0; press < 3; ++press)
            QTest::keyClick(window.get(), key);
        EXPECT_EQ(activated.count(), 3) << name;
        EXPECT_EQ(ambiguous.count(), 0) << name;
    }
    EXPECT_EQ(item_triggered.count(), 0);
    // An action reports an ambiguous key only as a logged warning, which no spy sees. Leaving out
    // the first letter matches the word with a capital or without.
    EXPECT_FALSE(messages.lines().join('\n').contains("mbiguous")) << messages.lines().join('\n').toStdString();
}

TEST_F(ShellWindow, MenuEventsReachTheirHandlersAndGuardedOnesWaitWhileADialogShows)
{
    AppMenuBar* bar = AppMenuBar::instance();
    QSignalSpy read_atc(sdk(), &SyncSdkWrapper::read_audio_tc_clicked);
    // The media panel answers with the Read Audio TC dialog, which runs modally: cancel it.
    int read_dialogs_seen = 0;
    const auto cancel_read_dialog_soon = [&] {
        // Must be queued before the event is sent: the dialog's own event loop runs it while the
        // sender is still waiting. If no dialog is found nothing is counted, and the check on
        // read_dialogs_seen fails.
        QTimer::singleShot(0, window.get(), [&] {
            if (auto* dialog = window->findChild<ReadAudioTCDialog*>()) {
                ++read_dialogs_seen;
                dialog->on_cancel();
            }
        });
    };
    cancel_read_dialog_soon();
    bar->emit_event(AppMenuBar::ReadATC);
    EXPECT_EQ(read_atc.count(), 1);
    EXPECT_EQ(read_dialogs_seen, 1);

    EXPECT_FALSE(app->horizontal_splitter->childrenCollapsible());
    EXPECT_FALSE(app->vertical_splitter->childrenCollapsible());
    drag(app->horizontal_splitter, -300);
    drag(app->vertical_splitter, 150);
    // Starting from about 652 and 768, a drag of 300 to the left gives 352 and 1068, a ratio of
    // 0.33. The limit of 0.1 leaves room for a pane that stops at its minimum size, since the
    // panes cannot collapse.
    EXPECT_GT(std::abs(ratio(app->horizontal_splitter->sizes()) - 0.85), 0.1);
    EXPECT_GT(std::abs(ratio(app->vertical_splitter->sizes()) - default_vertical_ratio(app)), 0.2);
    bar->emit_event(AppMenuBar::RestoreLayout);
    EXPECT_NEAR(ratio(app->horizontal_splitter->sizes()), 0.85, 0.02);
    EXPECT_NEAR(ratio(app->vertical_splitter->sizes()), default_vertical_ratio(app), 0.03);

    // A handler of the test's own on a guarded event, beside the central widget's.
    QObject context;
    int imports = 0;
    // Bound to the local context object, so the handler goes with it at the end of the test and
    // cannot touch the counter afterwards.
    bar->add_event(AppMenuBar::Import, &context, [&] { ++imports; });
    // The entry in the register alone counts as a showing dialog; no widget is needed.
    DialogManager::instance().register_dialog("ProbeDialog", nullptr);
    // _triggered is the path that checks for a showing dialog and drops the event; emit_event
    // further down does not check.
    bar->_triggered(AppMenuBar::Import);
    bar->_triggered(AppMenuBar::ReadATC);
    EXPECT_EQ(imports, 0);
    EXPECT_EQ(read_atc.count(), 1);
    // The timer fires once, so it is armed again for the second dialog.
    cancel_read_dialog_soon();
    bar->emit_event(AppMenuBar::ReadATC);  // the direct path still runs
    EXPECT_EQ(read_atc.count(), 2);
    EXPECT_EQ(read_dialogs_seen, 2);
    // Has to come before the next _triggered, which would otherwise be dropped like the two above.
    DialogManager::instance().unregister("ProbeDialog");
    // The panel's handler opens the file chooser: the user closes it.
    QTimer::singleShot(0, [] {
        if (auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            chooser->reject();
    });
    bar->_triggered(AppMenuBar::Import);
    EXPECT_EQ(imports, 1);
}

TEST_F(ShellWindow, UpdateCheckStartsAtTheFirstTurnOfTheEventLoopAndAgainFromTheMenu)
{
    // The fixture's window was built before the overrides below, so it is dropped and a new one is
    // built under them.
    window.reset();
    app_log::shutdown();
    utils::override_compiled_code(true);  // a development build never checks
    // Nothing listens there: each check ends at once, without reaching the maker's service.
    service_addresses::set_service_base_url_for_tests(QUrl("https://127.0.0.1:1/api/"));
    window = std::make_unique<Window>();  // no event processed since construction
    app = qobject_cast<App*>(window->centralWidget());
    EXPECT_TRUE(app->check_for_updates_thread.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->check_for_updates_thread.isNull(); }, 20000));
    // A guarded pointer turns null when the check is deleted, so it can still be compared and
    // polled after that.
    QPointer<CheckForUpdatesThread> first = app->check_for_updates_thread;
    AppMenuBar::instance()->emit_event(AppMenuBar::CheckForUpdates);
    EXPECT_NE(app->check_for_updates_thread, first);
    // Each finished check goes on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->check_for_updates_thread.isNull() && first.isNull(); }, 20000));
    // Comes after the wait for both checks to go, so that the overrides stay in force while a
    // check is running.
    utils::override_compiled_code(std::nullopt);
    service_addresses::set_service_base_url_for_tests(QUrl());
}

TEST_F(ShellWindow, AFoundUpdateIsShownOverTheWindowUntilClosed)
{
    auto* check = new CheckForUpdatesThread(app);
    // The result is filled in by hand and the thread is never started, so no request is made.
    check->res = {true, common::UpdateInformation("9.9.1", "https://example.com/9.9.1.zip", "00")};
    app->check_for_updates_thread = check;
    bool shown = false;
    QTimer::singleShot(0, window.get(), [&] {
        auto* dialog = window->findChild<NewVersionNotifyDialog*>();
        // A failure here leaves only the lambda, not the test; shown then stays false.
        ASSERT_NE(dialog, nullptr);
        shown = dialog->isVisible() && DialogManager::instance().has_dialog_show();
        const QImage picture = velmora_test::grabAndSave(window.get(), "new_version_notify_dialog");
        EXPECT_TRUE(velmora_test::hasContent(picture));
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains("Check for a new version and update immediately.")) << texts.join(", ").toStdString();
        EXPECT_TRUE(texts.contains("Discover new version"));
        dialog->close();
    });
    app->check_finished();  // returns once the dialog is closed
    EXPECT_TRUE(shown);
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
}

TEST_F(ShellWindow, PlayheadFollowsTheSliderOutsideSingleFileMode)
{
    QSlider* slider = app->player->total_slider();
    struct Case {
        int maximum;
        int value;
        double progress;
    };
    for (const Case& c : {Case{1000, 1000, 1.0}, Case{1000, 0, 0.0}, Case{1000, 250, 0.25}, Case{0, 0, 0.0}}) {
        // None of the cases expects 0.5, so a playhead that did not move cannot pass.
        app->track_container->set_overall_progress(0.5);
        slider->setMaximum(c.maximum);
        // Called directly because a slider emits no change signal when it is set to the value it
        // already has. The last case would divide 0 by 0, hence the check for NaN.
        app->on_total_slider_value_changed(c.value);
        EXPECT_FALSE(std::isnan(app->track_container->overall_progress()));
        EXPECT_DOUBLE_EQ(app->track_container->overall_progress(), c.progress) << c.maximum << " " << c.value;
    }

    // A double click plays an imported file alone; the playhead stays where it was.
    keelwork_test::TempDir folder;
    const QString take = QString::fromStdString((folder / "take.wav").string());
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=2", "-c:a", "pcm_s16le",
                                       take.toStdString()}));
    // The spy exists before the import starts, so the signal cannot be missed.
    QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
    sdk()->import_files({take});
    ASSERT_TRUE(finished.wait(60000));
    auto* item = new QWidget(app->avlist);
    // The double click is answered from the widget's filepath property, so a plain widget carrying
    // it is enough here.
    item->setProperty("filepath", take);
    emit app->avlist->itemDoubleClicked(item);
    ASSERT_TRUE(app->player_manager->is_single_file_mode());
    // The file lasts 2 seconds and the slider counts milliseconds.
    EXPECT_EQ(slider->maximum(), 2000);
    app->track_container->set_overall_progress(0.5);
    // Following the slider would put the playhead at 100 / 2000 = 0.05.
    slider->setValue(100);
    EXPECT_DOUBLE_EQ(app->track_container->overall_progress(), 0.5);

    // The track panel moves playback back onto the timeline (a jump lands on a frame).
    emit app->track_container->overall_progress_changed(0.3);  // 600 ms, a whole frame at 25 fps
    EXPECT_FALSE(app->player_manager->is_single_file_mode());
    // 0.3 of 2000 is 600, which is 15 frames of 40 ms. A target between frames, such as 620, would
    // not come back unchanged.
    EXPECT_EQ(slider->value(), 600);
    EXPECT_DOUBLE_EQ(app->track_container->overall_progress(), 0.3);
    // The player lets go of the file before it is removed from the shared SDK.
    app->player_manager->reset();
    sdk()->remove_files({take});
}

// Two methods that do the same, so that only their identity can tell the handlers apart.
struct Counter : QObject {
    int calls = 0;
    void bump() { ++calls; }
    void bump_too() { ++calls; }
};

TEST(MenuBus, SameMethodOfOneObjectIsOneHandlerAndHandlersGoWithTheirObject)
{
    AppMenuBar* bar = AppMenuBar::instance();
    Counter kept;
    auto gone = std::make_unique<Counter>();
    bar->add_event(AppMenuBar::Help, &kept, &Counter::bump);
    bar->add_event(AppMenuBar::Help, &kept, &Counter::bump);  // the same handler again
    bar->add_event(AppMenuBar::Help, &kept, &Counter::bump_too);
    // The same method on another object is a handler of its own: a repeat is judged by object and
    // method together.
    bar->add_event(AppMenuBar::Help, gone.get(), &Counter::bump);
    bar->emit_event(AppMenuBar::Help);
    // Three registrations but two handlers, bump and bump_too, each called once.
    EXPECT_EQ(kept.calls, 2);
    EXPECT_EQ(gone->calls, 1);
    gone.reset();
    bar->emit_event(AppMenuBar::Help);  // the destroyed object's handler is not called
    // Two more calls on the kept object bring its count from 2 to 4.
    EXPECT_EQ(kept.calls, 4);
}

}  // namespace
}  // namespace shell_test
