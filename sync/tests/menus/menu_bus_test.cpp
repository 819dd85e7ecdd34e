// Menu items and their shortcuts raise their event numbers on the bus: one log line and the
// handlers of the number each; guarded ones are dropped while a dialog shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QMainWindow>
#include <QProcess>
#include <QMenu>
#include <QRegularExpression>
#include <QMenuBar>
#include <QTest>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "app_log.h"
#include "app_menu_bar.h"
#include "common/dialog_manager.h"
#include "config.h"
#include "common/language_manager.h"
#include "utils.h"

namespace {

// Every line the application log writes while it lives.
class LogCapture {
public:
    // Holds the latest 256 lines; older ones are overwritten, so a capture should span a short
    // stretch of work.
    LogCapture() : _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256))
    {
        // The sink joins the list of the shared application logger, next to those already there.
        // spdlog doesn't lock that list, so a capture must begin and end while no other thread is
        // logging.
        app_log::logger()->sinks().push_back(_sink);
    }
    ~LogCapture()
    {
        auto& sinks = app_log::logger()->sinks();
        // Removes this capture's own sink by pointer, so the other sinks stay and captures may end
        // in any order.
        std::erase(sinks, _sink);
    }
    QStringList lines() const
    {
        QStringList result;
        // The formatted line ends in a line break, which trimming takes off.
        for (const std::string& line : _sink->last_formatted())
            result << QString::fromStdString(line).trimmed();
        return result;
    }
    // The event numbers of the "app menu emit event N" lines, in order.
    std::vector<int> events() const
    {
        std::vector<int> numbers;
        const QString prefix = QStringLiteral("app menu emit event ");
        for (const QString& line : lines()) {
            // Searches inside the line because the logger's format may put a time or level in
            // front. What follows the prefix must be the number alone, since `toInt` gives 0 for
            // anything else.
            const qsizetype at = line.indexOf(prefix);
            if (at >= 0)
                numbers.push_back(line.mid(at + prefix.size()).toInt());
        }
        return numbers;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
};

class MenuBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `item` finds actions by their visible text, so the language must be fixed before the bar
        // is built.
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        window = std::make_unique<QMainWindow>();
        AppMenuBar::instance()->init(window.get());
        window->show();
        window->activateWindow();
        // Qt delivers window shortcuts to the active window, so key clicks sent earlier could be
        // lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The bar is a single instance that outlives the test, while the handlers write to this
        // fixture. They are registered with `context` as their receiver, an object that lives
        // exactly as long as the fixture.
        for (int event = 0; event < 20; ++event)
            AppMenuBar::instance()->add_event(event, &context, [this, event] { ++calls[event]; });
    }
    // Registration is global, so it is undone here even when an assertion ends the test early.
    // This also runs after tests that never registered the name.
    void TearDown() override { DialogManager::instance().unregister("ProbeDialog"); }

    // Looks one level deep, in the menus directly on the bar, and compares the text exactly. Each
    // action on the bar must own a menu, since `menu()` is used without a check. Returns null if
    // nothing matches.
    QAction* item(const QString& text)
    {
        for (QAction* menu : window->menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
        return nullptr;
    }

    std::unique_ptr<QMainWindow> window;  // owns the bar; the next test makes a new one
    QObject context;
    // Runs per event number. Numbers that didn't run have no entry, so comparing the whole map
    // also proves that no other handler ran.
    std::map<int, int> calls;
};

// One shortcut and the event it must raise. `guarded` marks events that are dropped while a dialog
// is registered.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int event;
    bool guarded;
};
const Key shortcut_table[] = {
    {Qt::Key_Period, Qt::ControlModifier, AppMenuBar::SystemSettings, true},
    {Qt::Key_I, Qt::ControlModifier, AppMenuBar::Import, true},
    {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, AppMenuBar::ExportXML, true},
    {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, AppMenuBar::ExportAAF, true},
    {Qt::Key_S, Qt::ControlModifier, AppMenuBar::SyncSettings, true},
    {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, AppMenuBar::CopyTimecode, false},
    {Qt::Key_R, Qt::ControlModifier, AppMenuBar::ReadATC, true},
    {Qt::Key_G, Qt::ControlModifier, AppMenuBar::NewGroup, true},
    {Qt::Key_H, Qt::NoModifier, AppMenuBar::HideToolBar, false},
    {Qt::Key_T, Qt::NoModifier, AppMenuBar::ShowToolBar, false},
};

// The same expectation for a menu item, found by its English text.
struct Item {
    const char* text;
    int event;
    bool guarded;
};
const Item item_table[] = {
    {"Personal and System Settings", AppMenuBar::SystemSettings, true},
    {"Import", AppMenuBar::Import, true},
    {"Export XML", AppMenuBar::ExportXML, true},
    {"Export AAF", AppMenuBar::ExportAAF, true},
    {"Sync Settings", AppMenuBar::SyncSettings, true},
    {"Delete", AppMenuBar::DeleteFiles, true},
    {"Copy Timecode", AppMenuBar::CopyTimecode, false},
    {"Select All Audio", AppMenuBar::SelectAllAudio, false},
    {"Select All Video", AppMenuBar::SelectAllVideo, false},
    {"Select All A-TC", AppMenuBar::SelectAllATC, false},
    {"Read A-TC", AppMenuBar::ReadATC, true},
    {"Create New Group", AppMenuBar::NewGroup, true},
    {"Default Window", AppMenuBar::RestoreLayout, false},
    {"Hide Toolbar", AppMenuBar::HideToolBar, false},
    {"Show Toolbar", AppMenuBar::ShowToolBar, false},
    {"Provide Feedback", AppMenuBar::Feedback, false},
    {"Check for Updates", AppMenuBar::CheckForUpdates, false},
};

}  // namespace

TEST_F(MenuBus, EachShortcutLogsItsNumberOnceAndRunsItsHandlersGuardedOnesWaitForDialogs)
{
    // The pass without a dialog must come first, because the registration made in the second pass
    // stays until teardown.
    for (const bool dialog : {false, true}) {
        if (dialog)
            DialogManager::instance().register_dialog("ProbeDialog", nullptr);
        for (const Key& key : shortcut_table) {
            SCOPED_TRACE(testing::Message() << "event " << key.event << " dialog " << dialog);
            calls.clear();
            // A new capture for each key, so that the log holds just what this key press wrote.
            LogCapture log;
            QTest::keyClick(window.get(), key.key, key.modifiers);
            const bool runs = !(dialog && key.guarded);
            EXPECT_EQ(log.events(), runs ? std::vector<int>{key.event} : std::vector<int>{});
            EXPECT_EQ(calls, (runs ? std::map<int, int>{{key.event, 1}} : std::map<int, int>{}));
        }
    }
}

TEST_F(MenuBus, EachItemRaisesItsEventAndAboutHelpAndCentringNeverReachTheBus)
{
    for (const bool dialog : {false, true}) {
        if (dialog)
            DialogManager::instance().register_dialog("ProbeDialog", nullptr);
        for (const Item& entry : item_table) {
            SCOPED_TRACE(testing::Message() << entry.text << " dialog " << dialog);
            QAction* action = item(entry.text);
            // Ends the test if an item was renamed or removed, before the null pointer is used.
            ASSERT_NE(action, nullptr);
            calls.clear();
            LogCapture log;
            action->trigger();
            const bool runs = !(dialog && entry.guarded);
            EXPECT_EQ(log.events(), runs ? std::vector<int>{entry.event} : std::vector<int>{});
            EXPECT_EQ(calls, (runs ? std::map<int, int>{{entry.event, 1}} : std::map<int, int>{}));
        }
    }
    // With a dialog registered the About item opens nothing; centring moves the window itself.
    calls.clear();
    LogCapture log;
    item("About Velmora TC Sync")->trigger();
    item("Restore Default Window Position")->trigger();
    // Plain C must not be mistaken for the Ctrl+Shift+C of `CopyTimecode`.
    QTest::keyClick(window.get(), Qt::Key_C);
    EXPECT_TRUE(log.events().empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(window->findChildren<QDialog*>().size(), 0);
}

TEST_F(MenuBus, AboutOpensTheAboutBoxWithTheVersionAndReturnsWhenItCloses)
{
    QStringList shown;
    bool registered = false;
    // Triggering About blocks until the box closes, so the inspection is queued beforehand and
    // runs from the box's own event loop. The labels are copied as text because the box is gone by
    // the time they are compared.
    QTimer::singleShot(0, window.get(), [&] {
        QDialog* about = window->findChild<QDialog*>();
        ASSERT_NE(about, nullptr);
        registered = DialogManager::instance().has_dialog_show();
        for (QLabel* label : about->findChildren<QLabel*>())
            shown << label->text();
        // Lets the `trigger()` call below return.
        about->close();
    });
    item("About Velmora TC Sync")->trigger();
    EXPECT_TRUE(registered);
    // The updater's short form, as the settings page shows it; never the whole "1.9.19".
    EXPECT_EQ(shown.filter(QRegularExpression("^V ")), QStringList{"V 1.9"}) << shown.join(" | ").toStdString();
    // Filtering by a string matches it anywhere in a label, so the full version must not appear
    // even inside a longer text.
    EXPECT_TRUE(shown.filter(QString::fromUtf8(config::VERSION)).isEmpty()) << shown.join(" | ").toStdString();
    // A dialog released with `deleteLater` goes away only when its deferred-delete event is
    // handled. The test doesn't return to an event loop by itself, so it sends those events before
    // looking for the box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QDialog*>(), nullptr);
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
}

TEST_F(MenuBus, SameHandlerTwiceRunsOnceAndAThrowingHandlerLeavesTheBusWorking)
{
    struct Receiver : QObject {
        int runs = 0;
        void bump() { ++runs; }
        void fail() { throw std::runtime_error("handler failed"); }
    } receiver;
    AppMenuBar* bar = AppMenuBar::instance();
    // The numbers from 1000 on lie outside the 0 to 19 that the fixture registers, so these calls
    // leave its map alone.
    bar->add_event(1000, &receiver, &Receiver::bump);
    bar->add_event(1000, &receiver, &Receiver::bump);
    bar->add_event(1001, &receiver, &Receiver::bump);
    bar->emit_event(1000);
    bar->emit_event(1001);
    // The repeated registration for 1000 counts once and 1001 adds its own run: 1 + 1 = 2. A
    // handler is therefore a duplicate only under the same number.
    EXPECT_EQ(receiver.runs, 2);

    bar->add_event(1002, &receiver, &Receiver::fail);
    EXPECT_THROW(bar->emit_event(1002), std::runtime_error);
    EXPECT_THROW(bar->emit_event(1002), std::runtime_error);  // still registered
    calls.clear();
    // After two exceptions a real key press must still reach its handler, exactly once.
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(calls, (std::map<int, int>{{AppMenuBar::Import, 1}}));
}

TEST(MenuBusHook, AThrowingHandlerReachesTheErrorHookAndLaterShortcutsStillWork)
{
    // Runs in a process of its own, so that the exception passing through Qt's event dispatch
    // can't disturb the other tests here.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The probe's error crosses Qt's event dispatch, which then leaves the event and its guards
    // behind: in a sanitized build the leak check at its exit would count only those.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    // The environment is read when the process starts, so it must be set before `start`.
    probe.setProcessEnvironment(env);
    probe.start(VELMORA_MENU_PROBE, QStringList{});
    // Fails after 30 seconds, and also if the program could not be started.
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // Compares the whole output, so an extra line or a different count fails too.
    EXPECT_EQ(out, "captured 2\nimports 2\ncopies 1\n");
}
