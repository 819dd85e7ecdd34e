// The spinner and the small dialogs: message box, loading dialog, About box, image viewer.
#include <QDesktopServices>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "common/dialog_manager.h"
#include "common/i18n_extensions.h"
#include "components/components.h"
#include "config.h"
#include "dialogWindow.h"
#include "support/grabSupport.h"

using dialogs_test::label_text;
using dialogs_test::shown_window;

namespace {

// A spinner that counts its paints.
class CountingLoading : public Loading
{
public:
    using Loading::Loading;
    // Counts from construction on; the test sets it to zero before each step it measures.
    int paints = 0;

protected:
    // Counts first and then lets the base class draw, so the spinner looks and behaves as usual.
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        Loading::paintEvent(e);
    }
};

// Shows the dialog over the window, renders the window and checks the picture.
QImage render(QWidget* window, QWidget* dialog, const QString& name)
{
    // The dialog must be shown and its events handled before the grab, or the picture would lack
    // its final layout. It stays open afterwards, and closing it is left to the caller.
    dialog->show();
    QCoreApplication::processEvents();
    const QImage picture = velmora_test::grabAndSave(window, name);
    EXPECT_EQ(picture.size(), window->size()) << name.toStdString();
    EXPECT_TRUE(velmora_test::hasContent(picture)) << name.toStdString();
    return picture;
}

// Receives the links that the program asks the desktop to open.
class UrlSink : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices calls this by the name given to setUrlHandler(), so it has to remain a slot
    // with a single QUrl parameter.
    void open(const QUrl& url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

}  // namespace

TEST(Loading, AnglesFollowTheCycleAndEachStepPaintsOnce)
{
    auto window = shown_window(200, 200);
    // With false the spinner does not start by itself, so the resting angles can be read before
    // start().
    auto* still = new CountingLoading(window.get(), false);
    still->show();
    EXPECT_EQ(still->startAngle(), -180);
    EXPECT_EQ(still->spanAngle(), 0);
    EXPECT_EQ(still->size(), QSize(40, 40));
    QCoreApplication::processEvents();

    still->start();
    // Paused, the group moves only through setCurrentTime(), so the angles do not depend on how
    // fast the test runs.
    still->aniGroup->pause();
    // The rotation goes from 0 to 450 in the first 1000 ms and on to 1080 in the second, so 1500
    // ms gives 450 + 630 / 2 = 765. The length grows from 0 to 180 and shrinks back, giving 90 at
    // both 500 and 1500 ms.
    const struct {
        int ms, start, span;
    } steps[] = {{500, 225, 90}, {1000, 450, 180}, {1500, 765, 90}};
    for (const auto& step : steps) {
        still->paints = 0;
        still->aniGroup->setCurrentTime(step.ms);
        EXPECT_EQ(still->startAngle(), step.start) << step.ms;
        EXPECT_EQ(still->spanAngle(), step.span) << step.ms;
        QCoreApplication::processEvents();
        // Both angles change in a step, but their update requests are merged until the event loop
        // runs, so a single paint is expected.
        EXPECT_EQ(still->paints, 1) << step.ms;
    }
    // A running spinner starts its next cycle at 2000 ms from rotation 0 and length 0.
    still->aniGroup->resume();
    // 2500 ms is 500 ms into the second cycle and gives the same angles as 500 ms in the first. No
    // events are processed in this loop, so the running clock cannot move the values before they
    // are read.
    for (const auto& step : {std::tuple{2000, 0, 0}, std::tuple{2500, 225, 90}}) {
        still->aniGroup->setCurrentTime(std::get<0>(step));
        EXPECT_EQ(still->startAngle(), std::get<1>(step)) << std::get<0>(step);
        EXPECT_EQ(still->spanAngle(), std::get<2>(step)) << std::get<0>(step);
    }
    still->stop();
    // Stopping leaves the rotation at 0, not at the -180 of a spinner that has never run.
    EXPECT_EQ(still->startAngle(), 0);
    EXPECT_EQ(still->spanAngle(), 0);
    EXPECT_EQ(Loading::arc_start(still->startAngle()), 2880);

    // The expected values are 180 minus the rotation, brought into one turn, in the sixteenths of
    // a degree that QPainter uses for arcs. For 765, two full turns leave 45, 180 - 45 = 135, and
    // 135 * 16 = 2160; for -180 the result is a full turn, which becomes 0.
    for (const auto& [rotation, arc] :
         std::initializer_list<std::pair<int, int>>{{0, 2880}, {450, 1440}, {1080, 2880}, {-180, 0}, {765, 2160}}) {
        EXPECT_EQ(Loading::arc_start(rotation), arc) << rotation;
    }
    // Built without arguments, the spinner is already running.
    EXPECT_EQ(Loading().aniGroup->state(), QAbstractAnimation::Running);
}

TEST(MessageBox, ShowsTheMessageAndOkClosesIt)
{
    auto window = shown_window();
    const QString text = QStringLiteral("😊") + I18nMixin::translate("setting_feedback_submit_success_popup");
    QPointer<MessageBox> box = new MessageBox(window.get(), text);
    render(window.get(), box, QStringLiteral("message_box"));
    // Searched by type without a name, so this takes the first label found; another label in the
    // box could be returned instead of the message.
    auto* message = box->findChild<QLabel*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), text);
    EXPECT_GE(message->width(), 380);
    EXPECT_EQ(box->content->geometry().center(), QRect(0, 0, 1440, 900).center());
    auto* ok = box->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), I18nMixin::translate("export_wait_btn_ok"));
    EXPECT_TRUE(DialogManager::instance().has_dialog_show());

    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
    // The click only schedules the deletion; sending the event here makes the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);

    // A long message wraps, taller than one line; an empty one still shows the button.
    auto* long_box = new MessageBox(window.get(), QStringLiteral("Thank you for your feedback. ").repeated(6));
    long_box->show();
    QCoreApplication::processEvents();
    auto* long_message = long_box->findChild<QLabel*>();
    // More than twice the font height can only come from text that was broken into several lines.
    EXPECT_GT(long_message->height(), 2 * long_message->fontMetrics().height());
    long_box->close();
    auto* empty_box = new MessageBox(window.get(), QString());
    empty_box->show();
    // isVisible() is true only when the parents are shown as well, so this has to follow show().
    EXPECT_TRUE(empty_box->findChild<QPushButton*>()->isVisible());
    empty_box->close();
}

TEST(LoadingDialog, SpinnerAboveTheMessageOnTheMask)
{
    auto window = shown_window();
    auto* dialog = new components::LoadingDialog(window.get(), QStringLiteral("Uploading..."));
    render(window.get(), dialog, QStringLiteral("loading_dialog"));
    auto* spinner = dialog->findChild<Loading*>();
    auto* message = dialog->findChild<QLabel*>();
    ASSERT_TRUE(spinner && message);
    EXPECT_EQ(message->text(), QStringLiteral("Uploading..."));
    EXPECT_EQ(spinner->aniGroup->state(), QAbstractAnimation::Running);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A spinner on rows 0
    // to 39 and a message starting at row 60 have 60 - 39 - 1 = 20 free rows between them.
    EXPECT_EQ(message->geometry().top() - spinner->geometry().bottom() - 1, 20);
    EXPECT_EQ(dialog->content->geometry().center(), QRect(0, 0, 1440, 900).center());
    dialog->close();
}

TEST(About, ShowsBuildIdentityAndItsLinkReachesTheUrlHandler)
{
    auto window = shown_window();
    QPointer<About> about = new About(window.get(), QStringLiteral("V 2.4-beta"));
    render(window.get(), about, QStringLiteral("about_dialog"));

    // label_text() returns "<missing>" for an absent label, so a renamed label fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(label_text(about, "title"), QStringLiteral("Velmora TC Sync"));
    EXPECT_EQ(label_text(about, "version"), QStringLiteral("V 2.4-beta"));
    const QString build = label_text(about, "build");
    // Anchored at both ends, so the whole line must match: the configured build number, two groups
    // of exactly five lower-case hex digits and the configured environment.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^build-%1-[0-9a-f]{5}-[0-9a-f]{5}-%2$")
                                       .arg(QString::fromUtf8(config::BUILD_NUMBER), QString::fromUtf8(config::ENV)))
                    .match(build)
                    .hasMatch())
        << build.toStdString();
    EXPECT_EQ(about->findChild<QFrame*>(QStringLiteral("topFrame"))->size(), QSize(326, 305));

    UrlSink sink;
    // Sends https links to the sink, so the click starts no browser and the address can be
    // examined.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    auto* net = about->findChild<QLabel*>(QStringLiteral("net"));
    ASSERT_NE(net, nullptr);
    // The click goes to the middle of the label, so the part that opens the link has to lie there.
    QTest::mouseClick(net, Qt::LeftButton, {}, net->rect().center());
    // Removed before the ASSERT below, which may leave the test early; the handler must not
    // outlive the sink on the stack.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(sink.opened.size(), 1);
    EXPECT_EQ(sink.opened.first().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(about->isVisible());

    QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("close")), Qt::LeftButton);
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(about);
}

TEST(About, CopyrightRunsFrom2018ToTheClocksYear)
{
    const QByteArray expected = qgetenv("VELMORA_EXPECTED_YEAR");  // set when run under faketime
    const int year = expected.isEmpty() ? QDate::currentDate().year() : expected.toInt();
    // With the variable set, this proves that the shifted clock really reaches the program;
    // without it, both sides come from the same clock.
    EXPECT_EQ(QDate::currentDate().year(), year);
    auto window = shown_window();
    auto* about = new About(window.get(), QString());
    const QString line = label_text(about, "copyright");
    EXPECT_TRUE(line.contains(QStringLiteral("2018-%1").arg(year))) << line.toStdString();
    EXPECT_EQ(line.count(QStringLiteral(" \n ")), 1);
    // Passes the date directly, so the year range is also checked for a year that does not depend
    // on the clock.
    EXPECT_TRUE(About::_copy_right(QDate(2030, 12, 31)).contains(QStringLiteral("2018-2030")));
    about->close();
}

TEST(ImageViewer, ReducesLargePicturesKeepingProportionsAndNeverEnlarges)
{
    QTemporaryDir folder;
    // The limits are 600 wide and 300 high, with one factor for both sides. 1200 x 300 is halved
    // to 600 x 150; 400 x 900 is cut to a third, and 133.3 becomes 133. A picture of exactly 600 x
    // 300 already fits and counts as not scaled.
    const struct {
        QSize source, shown;
        bool scaled;
    } cases[] = {{{1200, 300}, {600, 150}, true},
                 {{400, 900}, {133, 300}, true},
                 {{100, 50}, {100, 50}, false},
                 {{600, 300}, {600, 300}, false}};
    auto window = shown_window();
    for (const auto& c : cases) {
        QPixmap picture(c.source);
        picture.fill(Qt::darkCyan);
        const QString path = folder.filePath(QStringLiteral("%1x%2.png").arg(c.source.width()).arg(c.source.height()));
        ASSERT_TRUE(picture.save(path));
        // Builds one dialog from the pixmap and one from the saved file, which must give the same
        // result. Neither is shown: the size is settled on construction.
        for (ImageViewerDialog* dialog :
             {new ImageViewerDialog(window.get(), picture), new ImageViewerDialog(window.get(), path)}) {
            auto* viewer = dialog->findChild<ImageViewer*>();
            ASSERT_NE(viewer, nullptr);
            EXPECT_EQ(viewer->image().size(), c.shown) << c.source.width() << "x" << c.source.height();
            EXPECT_EQ(viewer->findChild<QLabel*>()->hasScaledContents(), c.scaled);
            dialog->close();
        }
    }

    ImageViewer viewer(nullptr, QPixmap(QStringLiteral(":/images/logo.png")).scaled(100, 100));
    // A null picture is ignored and the earlier one of 100 x 100 stays.
    viewer.set_image(QPixmap());
    EXPECT_EQ(viewer.image().size(), QSize(100, 100));

    // A file that cannot be read still gives a usable dialog, whose viewer holds a null image.
    auto* unreadable = new ImageViewerDialog(window.get(), folder.filePath(QStringLiteral("missing.png")));
    EXPECT_TRUE(unreadable->findChild<ImageViewer*>()->image().isNull());
    unreadable->close();

    auto* dialog = new ImageViewerDialog(window.get(), QPixmap(QStringLiteral(":/images/logo.png")));
    const QImage shown = render(window.get(), dialog, QStringLiteral("image_viewer"));
    auto* close_button = dialog->findChild<QPushButton*>();
    ASSERT_NE(close_button, nullptr);
    EXPECT_EQ(close_button->cursor().shape(), Qt::PointingHandCursor);
    // A square picture meets the height limit first, so a larger one ends at 300 x 300.
    EXPECT_EQ(dialog->findChild<ImageViewer*>()->image().size(), QSize(300, 300));
    // Compares a pixel in the middle of the picture with one near the window's corner, where only
    // the mask lies. The overlay starts at the window's origin, so the frame's coordinates can be
    // used directly in the grabbed image.
    EXPECT_NE(shown.pixelColor(dialog->content->geometry().center().x(), dialog->findChild<ImageViewer*>()->mapTo(window.get(), QPoint(150, 150)).y()),
              shown.pixelColor(5, 5));
    QTest::mouseClick(close_button, Qt::LeftButton);
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
}

#include "small_dialogs_test.moc"
