// A grid tile's info card: one tool-tip window per tile over its lower right, on a real X screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>

#include "avlist/avgrid.h"
#include "avlist/avgrid_item.h"
#include "support/grabSupport.h"

// Takes one tile through show, repeated show, hide, repeated hide and show again, checking after
// each step which card the tile holds. The window has to be exposed first, since the card's place
// is checked in screen coordinates.
TEST(GridCard, ShowInfoMakesOneCardBesideTheTileAndHideInfoLetsItGo)
{
    QWidget window;
    window.resize(400, 300);
    auto* grid = new AVGrid(&window);
    grid->resize(400, 300);
    auto record = std::make_shared<MediaFileInfo>();
    const std::string name = "A_rather_long_camera_clip_name_0001.mov";
    record->file = name;
    record->sourceURL = "/media/" + name;
    auto* tile = new AVGridItem(QString::fromStdString(record->sourceURL), record, grid);
    tile->move(30, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(tile->filename_label->text().contains(QChar(0x2026))) << "the tile elides a long name";

    tile->show_info();
    AVGridItemInfo* card = tile->tooltip;
    ASSERT_NE(card, nullptr);
    tile->show_info();
    // The same pointer alone would not rule out a second, forgotten card, so the tile's children
    // are counted too.
    EXPECT_EQ(tile->tooltip, card);
    EXPECT_EQ(tile->findChildren<AVGridItemInfo*>().size(), 1);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Measured from the tile's own corner, so the check holds wherever the grid puts the tile.
    EXPECT_EQ(card->pos(), tile->mapToGlobal(QPoint(0, 0)) + QPoint(86, 60));
    QStringList texts;
    for (const QLabel* label : card->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QString::fromStdString(name))) << "the card shows the name whole";
    EXPECT_TRUE(texts.contains(QStringLiteral("No Audio-Timecode found")));
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(card, QStringLiteral("grid_tile_card"))));

    tile->hide_info();
    EXPECT_EQ(tile->tooltip, nullptr);
    // The old card is still read here, so hide_info() has to leave the object alive until deferred
    // deletions run.
    EXPECT_FALSE(card->isVisible());
    tile->hide_info();  // without a card: nothing
    tile->show_info();
    EXPECT_NE(tile->tooltip, nullptr);
    EXPECT_NE(tile->tooltip, card) << "a new card after the last was let go";
}
