// Top-level windows of the media views on a real X screen: the grid's hover cards, which follow
// the pointer while the window is active, and the single Show Info window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>

#include "avlist/avgrid.h"
#include "avlist/avgrid_item.h"
#include "avlist/avlist_item.h"
#include "avlist/info_dialog.h"
#include "common/language_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "components/tool_tip.h"
#include "support/grabSupport.h"
#include "utils.h"

namespace {

// Runs the media views' hover windows and the Show Info dialog on a live window system, mixing
// real pointer moves with events delivered by hand. The records are bare names and paths without
// files behind them; the grid gets them through the sdk's signals, the row and the dialog
// directly. Checks look at the widget's own pointer and often also at the application's visible
// top-level windows, so a window its owner has forgotten still counts. Deletion is deferred in
// places, which is why DeferredDelete events are flushed before objects are counted or expected to
// be gone.
std::shared_ptr<MediaFileInfo> record(const std::string& name)
{
    auto made = std::make_shared<MediaFileInfo>();
    made->sourceURL = "/hover/" + name;
    made->file = name;
    return made;
}

// Searches the application's windows instead of asking the tiles, so a card that stays on screen
// after its tile dropped it is found as well.
QList<AVGridItemInfo*> shown_cards()
{
    QList<AVGridItemInfo*> cards;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* card = qobject_cast<AVGridItemInfo*>(widget); card && card->isVisible())
            cards.append(card);
    return cards;
}

// A mouse event at a global position with fractions, delivered straight to the widget.
void send_mouse(QWidget* widget, QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // mapFromGlobal() is given a whole point here, so the fraction is taken off and added back: a
    // global x of 237.4 maps as 237 and regains 0.4, a y of 32.6 maps as 33 and regains -0.4.
    const QPointF local = QPointF(widget->mapFromGlobal(global.toPoint())) + (global - global.toPoint());
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Hidden tips are left out: a marked row may hold a tip that is not on screen.
int shown_tooltips()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TextTooltip*>(widget) && widget->isVisible())
            ++count;
    return count;
}

}  // namespace

TEST(ConflictTooltip, HoveringTheIconShowsItsTipBesideItAndLeavingLetsItGo)
{
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QWidget window;
    window.setGeometry(50, 50, 600, 200);
    auto* row = new AVListItem(QStringLiteral("/hover/clash.mov"), record("clash.mov"), &window);
    row->resize(600, 180);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window covers x 50 to 649 and y 50 to 249, so this parks the pointer outside it and no
    // hover starts before the test wants one.
    QCursor::setPos(10, 900);
    row->show_conflict_status();
    row->show_conflict_status();  // marked again: a fresh tip replaces the held one
    // An object released with deleteLater() stays a child until this event is delivered, so a
    // replaced tip could still be counted without the flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(row->findChildren<TextTooltip*>().size(), 1);
    EXPECT_EQ(row->conflict_label->pixmap().size(), QSize(26, 26));
    EXPECT_EQ(shown_tooltips(), 0);
    velmora_test::grabAndSave(&window, QStringLiteral("list_row_conflict"));

    // The icon takes its place once the row has laid it out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->conflict_label->width() == 26; }, 10000));
    // The first round ends with the tip let go, so the second proves that hovering builds one
    // again without the row being marked anew.
    for (int round = 0; round < 2; ++round) {
        // (13, 13) is the middle of the 26 px icon.
        QCursor::setPos(row->conflict_label->mapToGlobal(QPoint(13, 13)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->conflict_tooltip && row->conflict_tooltip->isVisible(); }, 10000));
        EXPECT_EQ(row->conflict_tooltip->pos(), row->conflict_label->mapToGlobal(QPoint(0, 0)) + QPoint(35, 30));
        EXPECT_EQ(shown_tooltips(), 1);
        QCursor::setPos(10, 900);
        // Leaving has to clear the pointer, not just hide the tip.
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->conflict_tooltip.isNull(); }, 10000));
        EXPECT_EQ(shown_tooltips(), 0);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row->findChildren<TextTooltip*>().isEmpty()) << "no tooltip windows pile up";
    row->hide_conflict_status();
    EXPECT_FALSE(row->conflict_label->isVisible());
}

TEST(HoverCards, OneCardFollowsThePointerWhileTheWindowIsActive)
{
    QWidget window;
    window.resize(800, 500);
    auto* grid = new AVGrid(&window);
    grid->resize(800, 500);
    QList<MediaInfoPtr> records{record("a.mov"), record("b.wav"), record("c.mov")};
    // Each record is announced in a list of its own, followed by one finish signal, as if three
    // files had arrived one by one.
    for (const MediaInfoPtr& made : records)
        emit sdk()->imported({made});
    emit sdk()->import_finished({});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Lets work queued by the signals and by showing the window run before the tiles are read.
    QCoreApplication::processEvents();
    const QList<AVItemMixin*> tiles = grid->items();
    ASSERT_EQ(tiles.size(), 3);

    for (AVItemMixin* item : tiles) {
        auto* tile = static_cast<AVGridItem*>(item);
        // 20 px down is above the card, which starts 60 px below the tile's top.
        QCursor::setPos(tile->mapToGlobal(QPoint(tile->width() / 2, 20)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tile->tooltip && tile->tooltip->isVisible(); }, 10000));
        // The new card may appear before the previous tile's card has gone, so the count is waited
        // for, not checked at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown_cards().size() == 1; }, 10000));
        EXPECT_EQ(shown_cards().first(), tile->tooltip);
        EXPECT_EQ(tile->tooltip->pos(), tile->mapToGlobal(QPoint(0, 0)) + QPoint(86, 60));
    }
    auto* last = static_cast<AVGridItem*>(tiles.last());
    velmora_test::grabAndSave(&window, QStringLiteral("grid_hover_window"));
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(last->tooltip, QStringLiteral("grid_hover_card"))));

    // A wheel turn lets every card go; the next move brings one back.
    QWheelEvent wheel(QPointF(10, 10), last->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(last, &wheel);
    EXPECT_TRUE(shown_cards().isEmpty());
    // No position is passed and the pointer still rests on the last tile, so the card returns
    // without a real move.
    grid->show_item_info_at_global_pos();
    ASSERT_EQ(shown_cards().size(), 1);
    // So do leaving the grid and a context-menu request.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(grid, &leave);
    EXPECT_TRUE(shown_cards().isEmpty());
    grid->show_item_info_at_global_pos();
    ASSERT_EQ(shown_cards().size(), 1);
    // The request opens the file menu, which runs until it is dismissed.
    QTimer::singleShot(0, [] {
        (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 10000);
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    // The closing timer has to be queued before this emit, which returns only after the menu is
    // dismissed; the timer fires inside the menu's own event loop.
    emit grid->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(shown_cards().isEmpty());
    grid->show_item_info_at_global_pos();
    // A card must be up at this point, or its vanishing on the focus change below would prove
    // nothing.
    ASSERT_EQ(shown_cards().size(), 1);

    // Another window takes the focus: the card goes, and none shows while inactive.
    QWidget other;
    other.setGeometry(900, 600, 200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown_cards().isEmpty(); }, 10000));
    auto* first = static_cast<AVGridItem*>(tiles.first());
    QCursor::setPos(first->mapToGlobal(QPoint(first->width() / 2, 20)));
    const QPoint over_first = first->mapToGlobal(QPoint(first->width() / 2, 20));
    // The pointer move passes through the window system. Without this wait the empty result below
    // could just mean that the pointer had not reached the tile yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == over_first; }, 10000));
    grid->show_item_info_at_global_pos();
    EXPECT_TRUE(shown_cards().isEmpty());
    other.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QStringList paths;
    for (const MediaInfoPtr& made : records)
        paths.append(QString::fromStdString(made->sourceURL));
    // The sdk object is shared beyond this test, so the three records are withdrawn by path while
    // the grid is still alive to hear it.
    emit sdk()->file_removed(paths);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ShowInfo, OneWindowCentredMovedByItsTitleBarAndMadeAnewAfterClosing)
{
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QWidget parent;
    // The odd width tells floor from truncation: (599 - 600) / 2 is -1 when floored but 0 when
    // truncated.
    parent.setGeometry(100, 150, 599, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const auto first = record("first.mov");
    first->videoTracks.emplace_back();
    first->audioTracks.resize(6);  // enough rows to scroll
    const MediaInfoPtr second = record("second.wav");

    InfoDialog::show_dialog(*first, &parent);
    // A QPointer turns null when the dialog is destroyed, so the later checks can tell a deleted
    // window from a hidden one.
    QPointer<InfoDialog> dialog = InfoDialog::_instance;
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->size(), QSize(600, 600));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(dialog->isModal());
    // Floor division: a 599 px parent gives -1, 400 px gives -100.
    EXPECT_EQ(dialog->pos(), parent.mapToGlobal(QPoint(-1, -100)));
    auto* close = dialog->_title_bar->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    // 555 + 30 leaves 15 px to the right edge of the 600 px window, the mirror of x = 15 in the
    // macOS check at the end.
    EXPECT_EQ(close->geometry(), QRect(555, 5, 30, 30));
    EXPECT_EQ(dialog->_title_label->text(), QStringLiteral("Show Info"));
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(dialog, QStringLiteral("show_info_window"))));

    // A second request keeps the window and its place and shows the new file from the top.
    const QPoint place = dialog->pos();
    dialog->_scroll_area->verticalScrollBar()->setValue(dialog->_scroll_area->verticalScrollBar()->maximum());
    // If the content did not overflow, the bar would already be at 0 and the return to the top
    // could not be seen.
    ASSERT_GT(dialog->_scroll_area->verticalScrollBar()->value(), 0);
    // The null parent gives nothing to centre on, and the open window has to stay where it is
    // anyway.
    InfoDialog::show_dialog(*second, nullptr);
    EXPECT_EQ(InfoDialog::_instance, dialog);
    EXPECT_EQ(dialog->pos(), place);
    EXPECT_EQ(dialog->_scroll_area->verticalScrollBar()->value(), 0);
    QStringList texts;
    for (QLabel* label : dialog->_scroll_area->widget()->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("File = second.wav")));
    EXPECT_FALSE(texts.contains(QStringLiteral("File = first.mov")));

    // A drag by fractions moves the window by the rounded travel from where it started.
    const QPointF start = dialog->_title_bar->mapToGlobal(QPointF(200, 20));
    // The start point is global and taken once, so it stays fixed while the window moves under it.
    send_mouse(dialog->_title_bar, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    send_mouse(dialog->_title_bar, QEvent::MouseMove, start + QPointF(50, 50), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(dialog->pos(), place) << "a right press starts no drag";
    send_mouse(dialog->_title_bar, QEvent::MouseButtonRelease, start, Qt::RightButton, Qt::NoButton);
    send_mouse(dialog->_title_bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send_mouse(dialog->_title_bar, QEvent::MouseMove, start + QPointF(10.2, 3.3), Qt::NoButton, Qt::LeftButton);
    // Two moves in one drag show that the total is rounded, not each step: in y, 3.3 then 9.3 more
    // would add up to 3 + 9 = 12, while 12.6 rounds to 13.
    send_mouse(dialog->_title_bar, QEvent::MouseMove, start + QPointF(37.4, 12.6), Qt::NoButton, Qt::LeftButton);
    send_mouse(dialog->_title_bar, QEvent::MouseButtonRelease, start + QPointF(37.4, 12.6), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialog->pos(), place + QPoint(37, 13));
    send_mouse(dialog->_title_bar, QEvent::MouseMove, start + QPointF(90, 90), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dialog->pos(), place + QPoint(37, 13)) << "moves after the release do nothing";

    // Chinese changes the title only.
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->_title_label->text() == QStringLiteral("显示信息"); }, 10000))
        << dialog->_title_label->text().toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("File = second.wav")));
    // U+4FE1 is 信, a character of the Chinese title, so a section label translated with that word
    // would be caught.
    for (QLabel* label : dialog->_scroll_area->widget()->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QChar(0x4FE1))) << "section texts stay English";
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->_title_label->text() == QStringLiteral("Show Info"); }, 10000));

    // The close button never drags; it closes, and the next request builds a centred window.
    const QPoint moved = dialog->pos();
    close = dialog->_title_bar->findChild<QPushButton*>();  // the bar of the second content
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->geometry(), QRect(555, 5, 30, 30));
    QTest::mousePress(close, Qt::LeftButton);
    // The press went to the button, so the bar has no drag start of its own and must ignore this
    // move even though the left button is held.
    send_mouse(dialog->_title_bar, QEvent::MouseMove, start + QPointF(60, 60), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dialog->pos(), moved);
    QTest::mouseRelease(close, Qt::LeftButton);
    EXPECT_EQ(InfoDialog::_instance, nullptr);
    // The static pointer is cleared at once, but the object itself goes later, so its end is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 10000));
    InfoDialog::show_dialog(*first, &parent);
    ASSERT_NE(InfoDialog::_instance, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(InfoDialog::_instance));
    // Centred on the parent again: the place the old window was dragged to is not carried over.
    EXPECT_EQ(InfoDialog::_instance->pos(), parent.mapToGlobal(QPoint(-1, -100)));

    // Escape hides it past the close handler: the next request still opens a window.
    dialog = InfoDialog::_instance;
    dialog->activateWindow();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // A pointer left behind here would send the next request to the hidden window.
    EXPECT_EQ(InfoDialog::_instance, nullptr);
    InfoDialog::show_dialog(*second, &parent);
    ASSERT_NE(InfoDialog::_instance, nullptr);
    EXPECT_TRUE(InfoDialog::_instance->isVisible());
    InfoDialog::_instance->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // On macOS the close button sits on the left.
    utils::override_system_name(QStringLiteral("Darwin"));
    // Built directly, not through show_dialog(), and never shown. The system name is changed only
    // around the constructor, so the button's side has to be settled there.
    InfoDialog mac(*first, nullptr);
    utils::override_system_name(QString());
    EXPECT_EQ(mac._title_bar->findChild<QPushButton*>()->geometry(), QRect(15, 5, 30, 30));
}

// Counts the hide events the window system sends the watched window.
class SpontaneousHides : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // spontaneous() is true for events that come from the window system and false for the one
        // Qt sends when the program calls hide().
        if (event->type() == QEvent::Hide && event->spontaneous())
            ++count;
        // Returning false passes the event on, so the dialog still handles the hide being counted.
        return false;
    }
};

TEST(ShowInfo, AHideByTheWindowSystemKeepsTheWindowAndTheProgramsHideEndsIt)
{
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QWidget parent;
    parent.setGeometry(100, 150, 600, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const MediaInfoPtr first = record("first.mov");
    const MediaInfoPtr second = record("second.wav");
    InfoDialog::show_dialog(*first, &parent);
    QPointer<InfoDialog> dialog = InfoDialog::_instance;
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    // Minimised, as the window manager does with the transient windows of a minimised main
    // window: the window system hides it, and it stays the one Show Info window.
    SpontaneousHides hides;
    dialog->installEventFilter(&hides);
    dialog->setWindowState(Qt::WindowMinimized);
    // Without a real hide from the window system the checks below would pass without testing
    // anything.
    ASSERT_EQ(hides.count, 1);
    // Had that hide scheduled the dialog's deletion, it would be carried out here and the next
    // check would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(InfoDialog::_instance, dialog);
    dialog->setWindowState(Qt::WindowNoState);
    InfoDialog::show_dialog(*second, &parent);
    // The restored window takes the second record, just as an open one does.
    EXPECT_EQ(InfoDialog::_instance, dialog);
    QStringList texts;
    for (QLabel* label : dialog->_scroll_area->widget()->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("File = second.wav")));

    // Hidden by the program, it ends: the next request builds a new one.
    dialog->hide();
    // The pointer is cleared within hide() itself, so a request made right after it gets a new
    // window; the old object goes with the flush that follows.
    EXPECT_EQ(InfoDialog::_instance, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}
