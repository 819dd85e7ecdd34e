// Toasts: placement over the window, their one-second life, one per manager, wrapping.
#include <QAccessible>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include "components/components.h"
#include "dialogWindow.h"
#include "support/grabSupport.h"
#include "utils.h"

using dialogs_test::shown_window;

namespace {

// The toast's top-left relative to the window's top-left, once shown over a window whose width
// exceeds the toast's by difference.
QPoint offset_for_difference(int difference)
{
    auto toast_width = Toast(QStringLiteral("Saved")).width();
    auto window = shown_window(toast_width + difference, 400);
    QPointer<Toast> toast = Toast::create(QStringLiteral("Saved"), -1, window.get());
    const QPoint offset = toast->pos() - window->mapToGlobal(QPoint(0, 0));
    toast->close();
    return offset;
}

}  // namespace

TEST(Toast, SitsAtTheTopCentreHalvesGoingToTheEvenNeighbour)
{
    EXPECT_EQ(offset_for_difference(501), QPoint(250, 20));
    EXPECT_EQ(offset_for_difference(503), QPoint(252, 20));
    EXPECT_EQ(offset_for_difference(400), QPoint(200, 20));
    utils::override_system_name(QStringLiteral("Windows"));
    EXPECT_EQ(offset_for_difference(400), QPoint(200, 40));
    utils::override_system_name(QString());
}

TEST(Toast, StaysOpaqueForItsDurationThenFadesAndIsGone)
{
    // The toast's life as a sequence of events: opaque samples, the fade's start, falling
    // opacity, the close, the deletion. A precise timer never fires early, so the fade starts a
    // full duration after the toast was made; how late it may come on a busy machine is left open.
    auto window = shown_window();
    QElapsedTimer clock;
    clock.start();
    QPointer<Toast> toast = Toast::create(QStringLiteral("Please import the file first."), 1000, window.get());
    QStringList events;
    qint64 fade_started_at = -1;
    QObject::connect(toast->opacity_animation, &QAbstractAnimation::stateChanged, toast,
                     [&](QAbstractAnimation::State state) {
                         if (state == QAbstractAnimation::Running) {
                             fade_started_at = clock.elapsed();
                             events << QStringLiteral("fade");
                         }
                     });
    QObject::connect(toast, &Toast::closed, [&] { events << QStringLiteral("closed"); });
    QObject::connect(toast, &QObject::destroyed, [&] { events << QStringLiteral("gone"); });
    const QImage picture = velmora_test::grabAndSave(toast, QStringLiteral("toast"));
    EXPECT_TRUE(velmora_test::hasContent(picture));
    EXPECT_GE(toast->height(), 50);

    QList<double> opaque;
    QList<double> fading;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!toast || events.contains(QStringLiteral("closed"))) {
            return;
        }
        EXPECT_TRUE(toast->isVisible());
        (events.isEmpty() ? opaque : fading).append(toast->opacityEffect->opacity());
    });
    sampler.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, 20000));
    sampler.stop();

    EXPECT_EQ(events, (QStringList{"fade", "closed", "gone"}));
    EXPECT_GE(fade_started_at, 1000);
    ASSERT_FALSE(opaque.isEmpty());
    for (const double value : opaque) {
        EXPECT_DOUBLE_EQ(value, 1.0);
    }
    for (qsizetype i = 1; i < fading.size(); ++i) {
        EXPECT_LE(fading[i], fading[i - 1]);
    }
}

TEST(Toast, NegativeDurationStaysAndZeroLastsOnlyTheFade)
{
    auto window = shown_window();
    QPointer<Toast> stays = Toast::create(QStringLiteral("stays"), -1, window.get());
    QPointer<Toast> quick = Toast::create(QStringLiteral("quick"), 0, window.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return quick.isNull(); }, 10000));
    QTest::qWait(300);
    ASSERT_TRUE(stays);
    EXPECT_TRUE(stays->isVisible());
    stays->close();
}

TEST(Toast, LongTextWrapsWithinTheWidthAndEmptyTextKeepsTheHeight)
{
    const QString text = QStringLiteral("Premiere Pro sequence size cannot exceed 10240x8192. ").repeated(4);
    Toast toast(text);
    const QString shown = toast.content_label->text();
    EXPECT_GE(shown.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    EXPECT_LE(toast.width(), 720);
    EXPECT_GE(toast.height(), 50);
    // Every line fits the pill in the font it is shown with.
    const QFontMetrics metrics = toast.content_label->fontMetrics();
    EXPECT_EQ(metrics.height(), QFontMetrics(toast.content_label->font()).height());
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        int ink = 0;
        for (const QChar c : line) {
            ink += metrics.boundingRect(c).width();
        }
        EXPECT_LE(ink, 721) << line.toStdString();
    }
    EXPECT_EQ(toast.content_label->font().pixelSize(), 16);

    Toast empty(QString{});
    EXPECT_GE(empty.height(), 50);
}

TEST(Toast, AssistiveSoftwareReadsItsWholeTextAsAnAlertWhileItShows)
{
    // The alert as the bridge of a desktop reads it; the program run over AT-SPI is heard to
    // announce it (sync/tests/a11y_x11).
    auto window = shown_window();
    const QString text = QStringLiteral("3 files could not be read");
    QPointer<Toast> toast = Toast::create(text, -1, window.get());
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(toast);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::AlertMessage);
    EXPECT_EQ(shown->text(QAccessible::Name), text);
    EXPECT_FALSE(shown->state().invisible);
    velmora_test::grabAndSave(toast, QStringLiteral("toast_alert"));
    toast->close();

    // A text broken into lines on the pill is read whole.
    const QString long_text = QString(QStringLiteral("Image upload failed, Please try again later. ")).repeated(4).trimmed();
    QPointer<Toast> wrapped = Toast::create(long_text, -1, window.get());
    EXPECT_TRUE(wrapped->content_label->text().contains(QLatin1Char('\n')));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(wrapped)->text(QAccessible::Name), long_text);
    wrapped->close();
}

TEST(ToastManager, KeepsOneToastPerManagerAndSurvivesItsParent)
{
    auto window = shown_window();
    ToastManager* shared = ToastManager::instance();
    EXPECT_EQ(shared, ToastManager::instance());
    shared->show(QStringLiteral("first"), -1, window.get());
    QPointer<Toast> first = shared->info_bar;
    QSignalSpy first_closed(first, &Toast::closed);
    shared->show(QStringLiteral("second"), -1, window.get());
    EXPECT_EQ(first_closed.count(), 1);
    ASSERT_TRUE(shared->info_bar);
    EXPECT_EQ(shared->info_bar->content, QStringLiteral("second"));
    EXPECT_NE(shared->info_bar, first);

    // A manager of its own leaves the shared one's toast alone.
    ToastManager own;
    own.show(QStringLiteral("own"), -1, window.get());
    EXPECT_TRUE(shared->info_bar && shared->info_bar->isVisible());
    EXPECT_TRUE(own.info_bar && own.info_bar->isVisible());

    // The window goes first: the managers forget their toasts and show the next one safely.
    window.reset();
    EXPECT_FALSE(shared->info_bar);
    EXPECT_FALSE(own.info_bar);
    auto next = shown_window();
    shared->show(QStringLiteral("next"), -1, next.get());
    ASSERT_TRUE(shared->info_bar);
    shared->info_bar->close();
    EXPECT_FALSE(shared->info_bar);
}
