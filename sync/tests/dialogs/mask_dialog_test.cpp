// The overlay base: covering and following the window, registration while shown, every way
// of ending a dialog releasing exactly its own registry entry and window filter, and the
// keyboard held inside the overlay while it shows.
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "common/dialog_manager.h"
#include "components/components.h"
#include "dialogWindow.h"
#include "utils.h"

using dialogs_test::shown_window;

namespace {

// Asks the registry shared by the whole process, so an entry left behind by one test would also be
// seen by the next; the tests therefore close their dialogs.
bool any_dialog() { return DialogManager::instance().has_dialog_show(); }

// Lets deferred deletions run.
void settle()
{
    // processEvents() alone does not deliver a deferred delete posted at the same event loop
    // level, so these events are sent by type first. Without this line a closed dialog would still
    // exist after settle().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Holds the override for one scope. The destructor also runs when a failed ASSERT returns early,
// so the given name cannot reach the tests that follow.
struct PlatformName {
    explicit PlatformName(const QString& name) { utils::override_system_name(name); }
    ~PlatformName() { utils::override_system_name(QString()); }
};

}  // namespace

TEST(MaskDialog, CoversTheWindowCentresTheFrameAndFollowsResizes)
{
    auto window = shown_window();
    auto* dialog = new MaskDialog(window.get());
    dialog->content->setFixedSize(200, 100);
    dialog->show();
    QCoreApplication::processEvents();

    EXPECT_EQ(dialog->geometry(), QRect(0, 0, 1440, 900));
    EXPECT_EQ(dialog->window_mask->geometry(), QRect(0, 0, 1440, 900));
    // Centred: (1440 - 200) / 2 = 620 and (900 - 100) / 2 = 400.
    EXPECT_EQ(dialog->content->geometry(), QRect(620, 400, 200, 100));
    EXPECT_EQ(dialog->content_alignment(), Qt::AlignCenter);
    EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(dialog->content->graphicsEffect()), nullptr);

    window->resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->geometry(), QRect(0, 0, 1200, 800));
    EXPECT_EQ(dialog->window_mask->size(), QSize(1200, 800));
    // Centred again in the new size: (1200 - 200) / 2 = 500 and (800 - 100) / 2 = 350.
    EXPECT_EQ(dialog->content->geometry(), QRect(500, 350, 200, 100));

    // Another widget's resize is none of the overlay's business.
    QWidget other(window.get());
    other.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), QSize(1200, 800));

    dialog->set_content_alignment(Qt::AlignTop | Qt::AlignHCenter);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->content_alignment(), Qt::AlignTop | Qt::AlignHCenter);
    // Only the vertical place changes: x stays at 500, and y goes from 350 to 0.
    EXPECT_EQ(dialog->content->geometry(), QRect(500, 0, 200, 100));
    dialog->close();
    settle();
}

TEST(MaskDialog, EveryWayOfEndingUnregistersAndStopsFollowingTheWindow)
{
    // Each ending takes the dialog while it is shown and focused. The Escape entry needs the
    // Cancel button wired up in the loop, because the key reaches close() through that button's
    // click.
    const std::vector<std::pair<const char*, std::function<void(MaskDialog*)>>> endings = {
        {"close", [](MaskDialog* d) { d->close(); }},
        {"escape", [](MaskDialog* d) { QTest::keyClick(d->content, Qt::Key_Escape); }},
        {"accept", [](MaskDialog* d) { d->accept(); }},
        {"reject", [](MaskDialog* d) { d->reject(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        auto window = shown_window();
        // The QPointer turns null on deletion, which lets the test tell a dialog that is closed
        // but still there from one that is gone.
        QPointer<MaskDialog> dialog = new MaskDialog(window.get());
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog->content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QWidget::close);
        dialog->set_escape_button(cancel);
        dialog->content->setFocusPolicy(Qt::StrongFocus);
        // Construction alone registers nothing; the entry appears with show().
        EXPECT_FALSE(any_dialog());
        dialog->show();
        dialog->content->setFocus();
        EXPECT_TRUE(any_dialog());
        EXPECT_FALSE(dialog->closed());

        end(dialog);
        EXPECT_FALSE(any_dialog());
        ASSERT_TRUE(dialog);  // deletion is deferred
        EXPECT_TRUE(dialog->closed());
        EXPECT_FALSE(dialog->isVisible());
        // The window is resized between the end of the dialog and its deletion, the only time when
        // a filter still in place could be seen changing the dialog's size.
        window->resize(1000, 700);
        QCoreApplication::processEvents();
        if (dialog) {
            EXPECT_EQ(dialog->size(), QSize(1440, 900));  // no longer follows
        }
        settle();
        EXPECT_FALSE(dialog);  // deleted on close
    }

    // Destroyed while shown: its entry goes with it and the window no longer calls it.
    auto window = shown_window();
    auto* dialog = new MaskDialog(window.get());
    dialog->show();
    // No close() comes before this and nothing is deferred, so releasing the entry rests on the
    // destruction of the object alone.
    delete dialog;
    EXPECT_FALSE(any_dialog());
    window->resize(1000, 700);
    QCoreApplication::processEvents();
}

// Both message boxes have the same class name, so a registry that kept one entry per name would be
// empty as soon as the first box closed. The boxes and the loading dialog are closed one by one,
// and the registry has to stay occupied until the last.
TEST(MaskDialog, TwoOpenDialogsOfOneClassKeepAnEntryEach)
{
    auto window = shown_window();
    auto* first = new MessageBox(window.get(), QStringLiteral("one"));
    auto* second = new MessageBox(window.get(), QStringLiteral("two"));
    auto* loading = new components::LoadingDialog(window.get(), QStringLiteral("wait"));
    first->show();
    second->show();
    loading->show();
    // If this second show() added another entry, one would remain after all three dialogs are
    // closed and the last check would fail.
    first->show();  // shown again: still one entry for it

    first->close();
    EXPECT_TRUE(any_dialog());
    loading->close();
    EXPECT_TRUE(any_dialog());
    second->close();
    EXPECT_FALSE(any_dialog());
    settle();

    // Each registers under its class name without a namespace.
    for (MaskDialog* dialog : std::initializer_list<MaskDialog*>{
             new components::LoadingDialog(window.get(), QStringLiteral("wait")),
             new MessageBox(window.get(), QStringLiteral("done")), new About(window.get(), QString())}) {
        dialog->show();
        // section() with -1 takes the part after the last "::", so "components::LoadingDialog"
        // becomes "LoadingDialog", and a name without a namespace stays whole. The registry is
        // empty afterwards only if the dialog was registered under exactly that name.
        DialogManager::instance().unregister(QString::fromLatin1(dialog->metaObject()->className())
                                                 .section(QStringLiteral("::"), -1));
        EXPECT_FALSE(any_dialog()) << dialog->metaObject()->className();
        // The entry is already gone here, so this also closes a dialog that has nothing left to
        // unregister.
        dialog->close();
    }
    settle();
}

TEST(MaskDialog, ExecRunsUntilTheDialogClosesItself)
{
    auto window = shown_window();
    QPointer<MaskDialog> dialog = new MaskDialog(window.get());
    bool registered_inside = false;
    // Queued before exec(), which blocks: the timer fires inside the dialog's own event loop. The
    // captured local stays valid because exec() returns before the test's scope ends.
    QTimer::singleShot(0, dialog, [&] {
        registered_inside = any_dialog();
        dialog->close();
    });
    dialog->exec();
    EXPECT_TRUE(registered_inside);
    EXPECT_FALSE(any_dialog());
    // No settle() is needed before this check, unlike after a plain show() and close().
    EXPECT_FALSE(dialog);  // an exec'd dialog is gone once exec returns
}

TEST(MaskDialog, FadesInOnWindowsOnly)
{
    auto window = shown_window();
    {
        // Shown under the platform name in force at the start of the test, which must not be
        // Windows for this half to hold.
        auto* dialog = new MaskDialog(window.get());
        dialog->show();
        EXPECT_EQ(dialog->graphicsEffect(), nullptr);
        dialog->close();
    }
    PlatformName windows(QStringLiteral("Windows"));
    auto* dialog = new MaskDialog(window.get());
    dialog->show();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(dialog->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // Read before the event loop runs again, so the fade has not moved on from its starting value.
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
    // The effect is removed once the fade is over. The wait runs the event loop and returns as
    // soon as that happens; 20000 ms is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->graphicsEffect() == nullptr; }, 20000));
    dialog->close();
    settle();
}

namespace {

// An overlay over a window with two covered fields: Cancel, a field and a default OK inside.
struct KeyboardScene {
    // Gives the focus to a covered field before the overlay exists, so that a test can check where
    // it returns. The dialog is left unshown: each test first sets its Escape button or first
    // focus, then calls show().
    KeyboardScene()
    {
        behind = new QLineEdit(window.get());
        behind_too = new QLineEdit(window.get());
        behind_too->move(0, 40);
        behind->show();
        behind_too->show();
        behind->setFocus();
        dialog = new MaskDialog(window.get());
        auto* column = new QVBoxLayout(dialog->content);
        cancel = new QPushButton(QStringLiteral("Cancel"));
        field = new QLineEdit;
        ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        // The layout makes these widgets children of the content frame. Cancel comes before the
        // field on purpose, so that a first focus on the field cannot be explained by order alone.
        for (QWidget* widget : std::initializer_list<QWidget*>{cancel, field, ok})
            column->addWidget(widget);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QWidget::close);
    }
    // Gives the window's own record of its focused child, which does not depend on the window
    // being the active one on the desktop.
    QWidget* focus() const { return window->focusWidget(); }
    // False when the focus is on the overlay itself, since a widget is not its own ancestor, and
    // false once the dialog has been deleted.
    bool focus_inside() const { return dialog && dialog->isAncestorOf(focus()); }

    // Owns all the widgets below through their parents; the other members only point to them. It
    // is initialised before the constructor body runs, which needs it as a parent.
    std::unique_ptr<QWidget> window = shown_window();
    QLineEdit* behind = nullptr;
    QLineEdit* behind_too = nullptr;
    // Turns null when the closed dialog is deleted. The plain pointers to its controls do not, so
    // they must not be used after settle().
    QPointer<MaskDialog> dialog;
    QPushButton* cancel = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* ok = nullptr;
};

}  // namespace

TEST(MaskDialog, HoldsTheKeyboardWhileShownAndGivesItBackWhenEscapeCloses)
{
    KeyboardScene scene;
    scene.dialog->set_escape_button(scene.cancel);
    ASSERT_EQ(scene.focus(), scene.behind);
    scene.dialog->show();
    EXPECT_EQ(scene.focus(), scene.field) << "the first field, not the Cancel button before it";

    // Tab and Shift+Tab go round the overlay's three controls and never reach the window's.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QSet<QWidget*> visited;
        for (int press = 0; press < 10; ++press) {
            // Shift+Tab is sent as Tab with the Shift modifier, which Qt takes as a step
            // backwards.
            QTest::keyClick(scene.focus(), Qt::Key_Tab, modifiers);
            ASSERT_TRUE(scene.focus_inside()) << "press " << press << " left the overlay";
            visited.insert(scene.focus());
        }
        // Ten presses make three full rounds of three controls and one more step, so the set must
        // hold all three; an extra member would mean that the focus stopped somewhere else.
        EXPECT_EQ(visited, (QSet<QWidget*>{scene.cancel, scene.field, scene.ok}));
    }

    // Escape presses Cancel, which closes through close(): released, and the focus is back.
    QTest::keyClick(scene.focus(), Qt::Key_Escape);
    ASSERT_TRUE(scene.dialog);
    EXPECT_TRUE(scene.dialog->closed());
    EXPECT_FALSE(any_dialog());
    // Checked before settle(), so the focus has to return when the dialog closes, not when it is
    // deleted.
    EXPECT_EQ(scene.focus(), scene.behind);
    settle();
}

TEST(MaskDialog, FirstFocusAndEscapeFollowWhatTheOverlayHas)
{
    struct Case {
        const char* name;
        std::function<void(KeyboardScene&)> arrange;
        // A function rather than a pointer, because the widgets do not exist until the loop builds
        // a scene for the case.
        std::function<QWidget*(KeyboardScene&)> first;
        bool escape_closes;
    };
    const std::vector<Case> cases = {
        {"no field: the default button",
         [](KeyboardScene& s) { delete s.field; s.dialog->set_escape_button(s.cancel); },
         [](KeyboardScene& s) -> QWidget* { return s.ok; }, true},
        {"a first focus of its own",
         [](KeyboardScene& s) { s.dialog->set_first_focus(s.ok); },
         [](KeyboardScene& s) -> QWidget* { return s.ok; }, false},
        {"a hidden Escape button is not pressed",
         [](KeyboardScene& s) { s.dialog->set_escape_button(s.cancel); s.cancel->hide(); },
         [](KeyboardScene& s) -> QWidget* { return s.field; }, false},
        {"a disabled Escape button is not pressed",
         [](KeyboardScene& s) { s.dialog->set_escape_button(s.cancel); s.cancel->setEnabled(false); },
         [](KeyboardScene& s) -> QWidget* { return s.field; }, false},
        {"nothing to focus: the overlay itself",
         [](KeyboardScene& s) { delete s.cancel; delete s.field; delete s.ok; s.cancel = nullptr; },
         [](KeyboardScene& s) -> QWidget* { return s.dialog.data(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardScene scene;
        // Must come before show(), which is when the overlay picks its first focus from the
        // controls it has.
        c.arrange(scene);
        scene.dialog->show();
        EXPECT_EQ(scene.focus(), c.first(scene));
        QTest::keyClick(scene.focus(), Qt::Key_Tab);
        // The overlay is compared separately because focus_inside() does not count it, and with no
        // controls left it holds the focus itself.
        EXPECT_TRUE(scene.focus() == scene.dialog || scene.focus_inside());
        QTest::keyClick(scene.focus(), Qt::Key_Escape);
        EXPECT_EQ(scene.dialog->closed(), c.escape_closes);
        EXPECT_EQ(scene.dialog->isVisible(), !c.escape_closes);
        // Where Escape did nothing, the dialog is closed here, so the focus check below covers
        // both outcomes.
        if (!c.escape_closes)
            scene.dialog->close();
        EXPECT_EQ(scene.focus(), scene.behind);
        settle();
    }
}

TEST(MaskDialog, AnOverlayClosingUnderAnotherLeavesThatOnesFocus)
{
    KeyboardScene under;
    // The window's second field: not the control that Tab order would give the focus to.
    under.behind_too->setFocus();
    under.dialog->show();
    ASSERT_EQ(under.focus(), under.field);
    auto* over = new MessageBox(under.window.get(), QStringLiteral("over"));
    over->show();
    QWidget* over_focus = under.focus();
    ASSERT_TRUE(over->isAncestorOf(over_focus)) << "the OK button of the box on top";

    // The lower overlay remembers a window control to give the focus back to. Doing so now would
    // pull the keyboard out of the box that still covers the window.
    under.dialog->close();
    EXPECT_EQ(under.focus(), over_focus);
    // The box's OK is its close button: Escape closes it, and the focus goes back to the window
    // control the covered overlay had taken it from.
    QTest::keyClick(over_focus, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(any_dialog());
    EXPECT_FALSE(under.dialog);
    // The box took the focus from a field of the lower overlay, which is closed by now, so the
    // focus must go to the control remembered before that.
    EXPECT_EQ(under.focus(), under.behind_too);
}

TEST(MaskDialog, AFocusedControlThatHidesLeavesTheFocusInsideTheOverlay)
{
    KeyboardScene scene;
    scene.dialog->show();
    scene.ok->setFocus();
    // Qt moves the focus on when the focused widget hides, and the covered fields belong to the
    // same window, so it could land on one of them.
    scene.ok->hide();
    EXPECT_TRUE(scene.focus_inside());
    EXPECT_TRUE(scene.focus()->isVisible());
    // Hides the rest one at a time, so the focus has to move on until the overlay is the only
    // place left.
    for (QWidget* control : std::initializer_list<QWidget*>{scene.cancel, scene.field})
        control->hide();
    EXPECT_EQ(scene.focus(), scene.dialog.data()) << "nothing left to take it but the overlay";
    scene.dialog->close();
    EXPECT_EQ(scene.focus(), scene.behind);
    settle();
}
