// The panel header's switches and tips, and the pages the panel shows around an import.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "avlist/avlist_header.h"
#include "avlist/avlist_manager.h"
#include "avlistFixture.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "support/grabSupport.h"

namespace {

// Both looks are compared as whole strings, so the header must set exactly this text. A changed
// space or order of properties fails the tests even if the icon looks the same.
const QString selected = QStringLiteral(".HoveredIconButton2 { background: rgba(255,255,255,0.15); border-radius: 2px }");
const QString unselected = QStringLiteral(".HoveredIconButton2 { background: none }");

// A widget without an opacity effect counts as fully opaque. The tests thus accept an undimmed
// icon whether it carries an effect at 1.0 or none.
qreal opacity_of(QWidget* widget)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

class Header : public avlist_test::PanelTest {
protected:
    void import_one() { import_and_wait(*sdk(), {bridge_test::media().plain_wav}); }
};

}  // namespace

TEST_F(Header, SwitchesFollowTheImportedFiles)
{
    AVListManager panel;
    auto* header = panel.findChild<AVListHeader*>();
    ASSERT_NE(header, nullptr);
    // Before the first import neither look is set at all. That differs from the state after a
    // removal, where the last look stays on the dimmed icons.
    for (QWidget* icon : {header->icon_list, header->icon_grid}) {
        EXPECT_FALSE(icon->isEnabled());
        EXPECT_DOUBLE_EQ(opacity_of(icon), 0.3);
        EXPECT_TRUE(icon->styleSheet().isEmpty());
    }
    EXPECT_TRUE(header->icon_add->isEnabled());
    EXPECT_DOUBLE_EQ(opacity_of(header->icon_add), 1.0);
    EXPECT_EQ(panel.stacked_widget->currentIndex(), 0);

    // Grid chosen while empty: the empty page stays, the grid page comes with the first file.
    panel.switch_list_mode(AVListMode::Grid);
    EXPECT_EQ(panel.stacked_widget->currentIndex(), 0);
    import_one();
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->icon_list->isEnabled(); }, 20000));
    // Page 2 is the grid, yet the list icon has the selected look below: the mode was set on the
    // panel, and only the clicks further down move the look to the grid icon.
    EXPECT_EQ(panel.stacked_widget->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(opacity_of(header->icon_list), 1.0);
    EXPECT_EQ(header->icon_list->styleSheet(), selected);
    EXPECT_EQ(header->icon_grid->styleSheet(), unselected);
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(header, QStringLiteral("avlist_header"))));

    QSignalSpy spy(header, &AVListHeader::list_mode_switched);
    // The second click lands on the mode already chosen and must still emit, so the count is 2 and
    // not 1.
    QTest::mouseClick(header->icon_grid, Qt::LeftButton);
    QTest::mouseClick(header->icon_grid, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("grid"));
    EXPECT_EQ(header->icon_grid->styleSheet(), selected);
    EXPECT_EQ(header->icon_list->styleSheet(), unselected);
    QTest::mouseClick(header->icon_list, Qt::LeftButton);
    EXPECT_EQ(panel.stacked_widget->currentIndex(), 1);

    // Removing every file: dimmed again, the last mode keeps its look, the empty page returns.
    QTest::mouseClick(header->icon_grid, Qt::LeftButton);
    QStringList all;
    // The paths are gathered first and removed in one call, so the records are not changed while
    // they are being walked.
    for (const auto& entry : sdk()->media_infos())
        all.append(entry.first);
    sdk()->remove_files(all);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !header->icon_list->isEnabled(); }, 20000));
    EXPECT_EQ(panel.stacked_widget->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(opacity_of(header->icon_grid), 0.3);
    EXPECT_EQ(header->icon_grid->styleSheet(), selected);
}

TEST_F(Header, IconsAreNamedForAssistiveSoftwareByTheirTips)
{
    // The language is set before the panel is built, because the add icon's name is compared with
    // a literal English text.
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QCoreApplication::processEvents();
    AVListManager panel;
    auto* header = panel.findChild<AVListHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->icon_list->accessibleName(), AVListHeader::translate("home_switch_list"));
    EXPECT_EQ(header->icon_grid->accessibleName(), AVListHeader::translate("home_switch_grid"));
    EXPECT_EQ(header->icon_add->accessibleName(), QStringLiteral("Import Files"));
    // The comparisons above would also hold if a name and its translation were both empty; this
    // rules that out.
    EXPECT_FALSE(header->icon_list->accessibleName().isEmpty());
}
