// What each platform's menus hold, their look and texts in both languages, and the items that
// act without the bus: Exit, Help and window centring.
#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app_menu_bar.h"
#include "common/appPaths.h"
#include "common/language_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "config.h"
#include "main.h"
#include "support/grabSupport.h"
#include "utils.h"

namespace {

// Lists the menus in bar order, and the tests below index that order: 0 system, 1 File, 2 Edit, 3
// Window, 4 Help. A bar entry without a menu would put a null pointer in the list, which texts_of
// then dereferences.
QList<QMenu*> menus_of(QMainWindow* window)
{
    QList<QMenu*> menus;
    for (QAction* action : window->menuBar()->actions())
        menus << action->menu();
    return menus;
}

// One list per menu with the title first, so the item at position n of a menu stands at n + 1
// here.
QList<QStringList> texts_of(QMainWindow* window)
{
    QList<QStringList> texts;
    for (QMenu* menu : menus_of(window)) {
        QStringList items{menu->title()};
        for (QAction* action : menu->actions())
            items << action->text();
        texts << items;
    }
    return texts;
}

// Holds a platform name for one scope. The destructor also runs when a failed ASSERT leaves the
// test early, so a case's name does not stay in force after it.
class SystemName {
public:
    explicit SystemName(const QString& name) { utils::override_system_name(name); }
    ~SystemName() { utils::override_system_name(QString()); }
};

// Kept without a title, because Import and the exports come between title and items on Windows and
// Linux but belong to File on Darwin. The lists below it start with their title, so the first
// "Help" is the title and the second an item.
const QStringList edit_items{"Sync Settings",    "Delete",          "Copy Timecode", "Select All Audio",
                             "Select All Video", "Select All A-TC", "Read A-TC",     "Create New Group"};
const QStringList window_items{"Window", "Default Window", "Hide Toolbar", "Show Toolbar",
                               "Restore Default Window Position"};
const QStringList help_items{"Help", "Help", "Provide Feedback", "Check for Updates"};
// The empty first entry is the menu's title.
const QStringList system_items{"", "About Velmora TC Sync", "Personal and System Settings"};

}  // namespace

// Stands in for the system browser.
class Browser : public QObject
{
    Q_OBJECT

public:
    // Keeps each address in order, so a second opening would show up as well as a wrong one.
    QList<QUrl> opened;

public slots:
    // Called by name through Qt's meta-object system, so it has to stay a slot that takes one
    // QUrl.
    void open(const QUrl& url) { opened << url; }
};

TEST(MenuLayout, EachPlatformHoldsExactlyItsItemsAndOnlyWindowsIsFrameless)
{
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    const QStringList exports{"Import", "Export XML", "Export AAF"};
    const QStringList windows_file{"File", "Personal and System Settings", "Hide", "Exit"};
    struct Case {
        const char* system;
        QList<QStringList> menus;
        bool frameless;
    };
    const Case cases[] = {
        {"Windows",
         {system_items, windows_file, QStringList{"Edit"} + exports + edit_items, window_items,
          help_items + QStringList{"About Velmora TC Sync"}},
         true},
        // Linux takes the Windows arrangement so that Import and the exports sit in a menu.
        {"Linux",
         {system_items, windows_file, QStringList{"Edit"} + exports + edit_items, window_items,
          help_items + QStringList{"About Velmora TC Sync"}},
         false},
        {"Darwin",
         {system_items, QStringList{"File"} + exports, QStringList{"Edit"} + edit_items, window_items, help_items},
         false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.system);
        // Set before init, so that the menus are built under this name. Being declared before the
        // window, it is also destroyed after it.
        SystemName system(entry.system);
        auto window = std::make_unique<QMainWindow>();
        // Taken before init, so the comparison below shows exactly what init adds: one flag for
        // the Windows case, none for the others.
        const Qt::WindowFlags before = window->windowFlags();
        AppMenuBar::instance()->init(window.get());
        EXPECT_EQ(texts_of(window.get()), entry.menus);
        EXPECT_EQ(window->windowFlags(), entry.frameless ? before | Qt::FramelessWindowHint : before);

        const QList<QMenu*> menus = menus_of(window.get());
        // Untitled in the bar only where no system titles it: hidden on Linux.
        EXPECT_EQ(menus[0]->menuAction()->isVisible(), QString(entry.system) != "Linux");
        // The system menu has to keep a plain opaque window, while the four menus after it are
        // translucent and frameless. That is why the loop below starts at mid(1).
        EXPECT_FALSE(menus[0]->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_FALSE(menus[0]->windowFlags() & Qt::FramelessWindowHint);
        for (QMenu* menu : menus.mid(1)) {
            EXPECT_TRUE(menu->testAttribute(Qt::WA_TranslucentBackground));
            EXPECT_EQ(menu->windowFlags(), menus[1]->windowFlags());
            EXPECT_TRUE(menu->windowFlags().testFlags(Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint));
            for (QAction* action : menu->actions())
                EXPECT_TRUE(!action->isSeparator() && action->icon().isNull());
        }
        // An item that sits in two menus is one action with one shortcut.
        if (QString(entry.system) != "Darwin") {
            // Compares pointers, not texts: two actions with the same shortcut in one window are
            // ambiguous to Qt, and neither would be triggered. The settings item is second in the
            // system menu and first in File; About is first in the system menu and last in Help.
            // On Darwin neither item has a second place.
            EXPECT_EQ(menus[0]->actions()[1], menus[1]->actions()[0]);
            EXPECT_EQ(menus[0]->actions()[0], menus[4]->actions().last());
        }
        // The menu bar object is shared by all cases, so edit_menu() has to follow the latest
        // init.
        EXPECT_EQ(AppMenuBar::instance()->edit_menu(), menus[2]);
    }
}

class MainWindowMenus : public ::testing::Test {
protected:
    // Runs once, before the first Window is constructed, so that the support path, the language
    // and the SDK wrapper are in place by then.
    static void SetUpTestSuite()
    {
        SetAppSupportPath(utils::application_data_path().toStdString());
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        SyncSdkWrapper::instance();
    }
    void SetUp() override
    {
        window = std::make_unique<Window>();
        // Nothing here calls show(), so the wait depends on the window showing itself. A failed
        // ASSERT in SetUp skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The language belongs to the process, not to the window, and one test ends in Chinese.
        // Without this, the next test would look for "Hide" among Chinese texts.
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        window.reset();
    }
    std::unique_ptr<Window> window;
};

TEST_F(MainWindowMenus, LanguageSwitchRetitlesEveryMenuAndItemAndPicturesShowThem)
{
    // Follows the bar order and is indexed by menu position, so a new menu needs a name here.
    const QStringList names{"system", "file", "edit", "window", "help"};
    const QList<QStringList> english = texts_of(window.get());
    // Chinese comes first because the window starts in English: both steps are then real switches,
    // and the loop ends in the language that the comparison after it expects.
    for (const auto& [language, suffix] : {std::pair{LanguageManager::Language::Chinese, "zh"},
                                           std::pair{LanguageManager::Language::English, "en"}}) {
        LanguageManager::instance().set_language(language, false);
        QCoreApplication::processEvents();
        const QList<QMenu*> menus = menus_of(window.get());
        for (int at = 0; at < menus.size(); ++at) {
            // The menus are never opened here, so their size has to be fitted to the new texts by
            // hand before the grab.
            menus[at]->adjustSize();
            const QImage picture = velmora_test::grabAndSave(menus[at], QString("menu_%1_%2").arg(names[at], suffix));
            // More than 40 pixels of height per item: File with its three items must exceed 120.
            EXPECT_GT(picture.height(), 40 * menus[at]->actions().size()) << names[at].toStdString();
            EXPECT_GT(picture.width(), 100);
            EXPECT_TRUE(velmora_test::hasContent(picture));
            // Dark panel inside the rounded frame; the File to Help menus are clear outside it.
            EXPECT_EQ(picture.pixelColor(5, picture.height() / 2), QColor("#262626")) << names[at].toStdString();
            if (at > 0)
                EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << names[at].toStdString();
        }
    }
    EXPECT_EQ(texts_of(window.get()), english);
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    QCoreApplication::processEvents();
    const QList<QStringList> chinese = texts_of(window.get());
    EXPECT_EQ(chinese[0], (QStringList{"", "关于 Velmora TC Sync", "个人与系统设置"}));
    EXPECT_EQ(chinese[1], (QStringList{"文件", "个人与系统设置", "隐藏", "退出"}));
    EXPECT_EQ(chinese[2].mid(0, 4), (QStringList{"编辑", "导入", "导出 XML", "导出 AAF"}));
    EXPECT_EQ(chinese[2].last(), "新建分组");
    EXPECT_EQ(chinese[3], (QStringList{"窗口", "默认窗口", "隐藏工具栏", "显示工具栏", "恢复默认窗口位置"}));
    EXPECT_EQ(chinese[4], (QStringList{"帮助", "帮助", "提供反馈", "检查更新", "关于 Velmora TC Sync"}));
}

TEST_F(MainWindowMenus, HideMinimisesAndExitClosesTheWindowBeforeEndingTheLoop)
{
    const QList<QAction*> file = menus_of(window.get())[1]->actions();
    ASSERT_EQ(file.size(), 3);
    QAction* hide = file[1];
    QAction* exit = file[2];
    ASSERT_EQ(hide->text(), "Hide");
    // A minimised window still counts as visible in Qt, so the two checks together tell minimising
    // from hiding.
    hide->trigger();
    EXPECT_TRUE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(exit->text(), "Exit");
    QEventLoop loop;
    // Fires only once the loop runs, since ending the application's loops has no effect before one
    // is running. Code 0 means that Exit ended the loop; 7 means that five seconds passed without
    // it.
    QTimer::singleShot(0, exit, &QAction::trigger);
    QTimer::singleShot(5000, &loop, [&] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_FALSE(window->isVisible());
}

TEST(MenuItems, HelpOpensTheHelpCentreWithoutQueryAndCentringStaysOnTheWindowsScreen)
{
    // On the host of the build's service address, with nothing appended.
    const QUrl service(QString::fromUtf8(config::GLOBAL_SERVICE_BASE_URL));
    EXPECT_EQ(AppMenuBar::help_center_url().toString(), "https://" + service.authority() + "/support/helpcenter");

    auto window = std::make_unique<QMainWindow>();
    AppMenuBar::instance()->init(window.get());
    Browser browser;
    AppMenuBar::set_help_center_url(QUrl("https://help.example/support/helpcenter"));
    // Qt keeps a plain pointer to the receiver, so the handler has to be unset before browser goes
    // out of scope. The scheme must match that of the address set above.
    QDesktopServices::setUrlHandler("https", &browser, "open");
    menus_of(window.get())[4]->actions()[0]->trigger();
    QDesktopServices::unsetUrlHandler("https");
    AppMenuBar::set_help_center_url(QUrl());
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl("https://help.example/support/helpcenter")}));

    // Needs a screen that covers (-10, -10), left of and above the origin; with a single screen at
    // the origin the test fails here.
    QScreen* left = QGuiApplication::screenAt(QPoint(-10, -10));
    ASSERT_NE(left, nullptr);
    ASSERT_LT(left->availableGeometry().left(), 0);
    const QRect area = left->availableGeometry();
    // QRect::center() rounds down, so a 600x400 window has its centre 299 and 199 pixels from its
    // corner: (600 - 1) / 2 and (400 - 1) / 2. Subtracting these from the area's centre gives the
    // expected corner.
    struct Case {
        QSize size;
        QPoint expected;
    };
    // One that fits is centred even at negative coordinates; one larger than the free area
    // keeps to that area's corner.
    for (const Case& entry : {Case{{600, 400}, area.center() - QPoint(299, 199)}, Case{{1100, 900}, area.topLeft()}}) {
        window->resize(entry.size);
        // Puts the window on the left screen but away from both expected positions, so a call that
        // moves nothing cannot pass.
        window->move(area.topLeft() + QPoint(5, 5));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(window->screen(), left);
        AppMenuBar::instance()->_centered_window(window.get());
        EXPECT_EQ(window->pos(), entry.expected) << entry.size.width();
        EXPECT_EQ(window->size(), entry.size);
        window->hide();
    }
}

#include "menu_layout_test.moc"
