// The overlay base: covering and following the window, registration while shown, and every way
// of ending a dialog releasing exactly its own registry entry and window filter.
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QTimer>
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

bool any_dialog() { return DialogManager::instance().has_dialog_show(); }

// Lets deferred deletions run.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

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
    EXPECT_EQ(dialog->content->geometry(), QRect(620, 400, 200, 100));
    EXPECT_EQ(dialog->content_alignment(), Qt::AlignCenter);
    EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(dialog->content->graphicsEffect()), nullptr);

    window->resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->geometry(), QRect(0, 0, 1200, 800));
    EXPECT_EQ(dialog->window_mask->size(), QSize(1200, 800));
    EXPECT_EQ(dialog->content->geometry(), QRect(500, 350, 200, 100));

    // Another widget's resize is none of the overlay's business.
    QWidget other(window.get());
    other.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), QSize(1200, 800));

    dialog->set_content_alignment(Qt::AlignTop | Qt::AlignHCenter);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->content_alignment(), Qt::AlignTop | Qt::AlignHCenter);
    EXPECT_EQ(dialog->content->geometry(), QRect(500, 0, 200, 100));
    dialog->close();
    settle();
}

TEST(MaskDialog, EveryWayOfEndingUnregistersAndStopsFollowingTheWindow)
{
    const std::vector<std::pair<const char*, std::function<void(MaskDialog*)>>> endings = {
        {"close", [](MaskDialog* d) { d->close(); }},
        {"escape", [](MaskDialog* d) { QTest::keyClick(d->content, Qt::Key_Escape); }},
        {"accept", [](MaskDialog* d) { d->accept(); }},
        {"reject", [](MaskDialog* d) { d->reject(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        auto window = shown_window();
        QPointer<MaskDialog> dialog = new MaskDialog(window.get());
        dialog->content->setFocusPolicy(Qt::StrongFocus);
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
    delete dialog;
    EXPECT_FALSE(any_dialog());
    window->resize(1000, 700);
    QCoreApplication::processEvents();
}

TEST(MaskDialog, TwoOpenDialogsOfOneClassKeepAnEntryEach)
{
    auto window = shown_window();
    auto* first = new MessageBox(window.get(), QStringLiteral("one"));
    auto* second = new MessageBox(window.get(), QStringLiteral("two"));
    auto* loading = new components::LoadingDialog(window.get(), QStringLiteral("wait"));
    first->show();
    second->show();
    loading->show();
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
        DialogManager::instance().unregister(QString::fromLatin1(dialog->metaObject()->className())
                                                 .section(QStringLiteral("::"), -1));
        EXPECT_FALSE(any_dialog()) << dialog->metaObject()->className();
        dialog->close();
    }
    settle();
}

TEST(MaskDialog, ExecRunsUntilTheDialogClosesItself)
{
    auto window = shown_window();
    QPointer<MaskDialog> dialog = new MaskDialog(window.get());
    bool registered_inside = false;
    QTimer::singleShot(0, dialog, [&] {
        registered_inside = any_dialog();
        dialog->close();
    });
    dialog->exec();
    EXPECT_TRUE(registered_inside);
    EXPECT_FALSE(any_dialog());
    EXPECT_FALSE(dialog);  // an exec'd dialog is gone once exec returns
}

TEST(MaskDialog, FadesInOnWindowsOnly)
{
    auto window = shown_window();
    {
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
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->graphicsEffect() == nullptr; }, 20000));
    dialog->close();
    settle();
}
