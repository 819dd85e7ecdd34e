// Drops on the media panel: which local paths a drop names, and when they are passed on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QUrl>

#include <dirent.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "avlist/avlist_manager.h"
#include "avlist/import_gui.h"
#include "support/testSupport.h"

namespace fs = std::filesystem;
using keelwork_test::TempDir;

namespace {

QMimeData* urls_of(const QList<QUrl>& urls)
{
    auto* mime = new QMimeData();
    mime->setUrls(urls);
    return mime;
}

QUrl url_of(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Delivers a whole drag to widget: entry, then the drop; returns whether the entry was taken.
bool drag_and_drop(QWidget* widget, QMimeData* mime, bool& dropped_while_handling, QSignalSpy& spy)
{
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    dropped_while_handling = spy.count() > 0;
    EXPECT_TRUE(drop.isAccepted());
    return true;
}

// Takes the permission overrides out of this thread's effective capabilities while it lives, so
// that a test run as root meets mode bits as any other user does. Capabilities belong to a
// thread in Linux, and the drop walk runs on this one.
class NoPermissionOverride
{
public:
    NoPermissionOverride()
    {
        if (syscall(SYS_capget, &_header, _saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {_saved[0], _saved[1]};
        lowered[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        _lowered = syscall(SYS_capset, &_header, lowered) == 0;
    }
    ~NoPermissionOverride()
    {
        if (_lowered)
            syscall(SYS_capset, &_header, _saved);
    }
    NoPermissionOverride(const NoPermissionOverride&) = delete;
    NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

    // The command prefix that starts a program under the same restriction: root regains every
    // capability on exec unless the bounding set loses them first.
    static std::string command_prefix()
    {
        return geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
    }

private:
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[2]{};
    bool _lowered = false;
};

bool can_list(const fs::path& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir)
        closedir(dir);
    return dir != nullptr;
}

// What find prints of the entries that are neither folders nor links to folders; its complaints
// about folders it cannot read go nowhere.
QSet<QString> find_non_folders(const fs::path& root, const std::string& prefix = "")
{
    const auto result = keelwork_test::runCommand(
        {"sh", "-c", prefix + "find '" + root.string() + "' ! -type d ! \\( -type l -xtype d \\) 2>/dev/null"});
    QSet<QString> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
        lines.insert(QString::fromStdString(line));
    return lines;
}

QSet<QString> as_set(const QStringList& list) { return QSet<QString>(list.cbegin(), list.cend()); }

// Drops urls on a fresh panel and returns the one list it passes on.
QStringList dropped_on_panel(const QList<QUrl>& urls)
{
    AVListManager panel;
    QSignalSpy spy(&panel, &AVListManager::dropped);
    const std::unique_ptr<QMimeData> mime(urls_of(urls));
    bool early = true;
    EXPECT_TRUE(drag_and_drop(&panel, mime.get(), early, spy));
    EXPECT_FALSE(early) << "dropped must come after the drop handler returns";
    EXPECT_TRUE(spy.wait(2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    return spy.isEmpty() ? QStringList() : spy.at(0).at(0).toStringList();
}

// A tree with no media names, so the import step that follows each drop opens nothing. Two of
// its folders cannot be listed by anyone without the permission overrides: "locked" (mode 000,
// with a sub-folder) and "search_only" (write and search, no read).
struct Tree {
    TempDir dir;
    fs::path root = dir / "root";
    fs::path locked = root / "locked";
    fs::path search_only = root / "search_only";
    Tree()
    {
        fs::create_directories(locked / "inner");
        keelwork_test::writeFile(locked / "secret.txt", "s");
        keelwork_test::writeFile(locked / "inner/more.txt", "m");
        fs::create_directories(search_only);
        keelwork_test::writeFile(search_only / "unseen.txt", "u");
        fs::permissions(locked, fs::perms::none);
        fs::permissions(search_only, fs::perms::owner_write | fs::perms::owner_exec);
        fs::create_directories(root / "a/b/c/d");
        fs::create_directories(root / "empty/inner");
        fs::create_directories(dir / "outside");
        keelwork_test::writeFile(dir / "outside/linked.txt", "x");
        keelwork_test::writeFile(root / "notes.txt", "n");
        keelwork_test::writeFile(root / ".hidden", "h");
        keelwork_test::writeFile(root / "a/b/c/d/deep.txt", "d");
        fs::create_directory_symlink(dir / "outside", root / "folder_link");
        fs::create_symlink(dir / "gone", root / "broken_link");
        fs::create_symlink(root / "notes.txt", root / "file_link");
        mkfifo((root / "pipe").c_str(), 0600);
    }
    ~Tree()
    {
        // Without this a user other than root could not remove the tree.
        fs::permissions(locked, fs::perms::owner_all);
        fs::permissions(search_only, fs::perms::owner_all);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    QString path(const std::string& relative) const
    {
        return QString::fromStdString((root / relative).string());
    }
};

}  // namespace

TEST(Drop, FolderGivesWhatFindListsOnceAndLater)
{
    Tree tree;
    // The root, a file inside it given again, one URL twice, a web link.
    const QUrl inner = url_of(tree.root / "notes.txt");
    const QStringList paths =
        dropped_on_panel({url_of(tree.root), inner, inner, QUrl("https://example.com/a.mov")});
    EXPECT_EQ(paths.size(), as_set(paths).size()) << "every path once";
    EXPECT_EQ(as_set(paths), find_non_folders(tree.root));
}

TEST(Drop, DirectPathsAndWebLinks)
{
    Tree tree;
    const QString missing = QString::fromStdString((tree.dir / "missing.txt").string());
    const QString linked = QString::fromStdString((tree.root / "folder_link").string());
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QSet<QString> expected;
    };
    const QList<Case> cases = {
        {"web links only", {QUrl("http://example.com/x.wav")}, {}},
        {"missing path kept", {QUrl::fromLocalFile(missing)}, {missing}},
        {"empty sub-folders only", {url_of(tree.root / "empty")}, {}},
        {"folder link given directly is walked", {QUrl::fromLocalFile(linked)}, {linked + "/linked.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(as_set(dropped_on_panel(c.urls)), c.expected);
    }
}

TEST(Drop, UnreadableFoldersAddNothingAndTheRestIsThere)
{
    Tree tree;
    NoPermissionOverride restricted;
    if (can_list(tree.locked))
        GTEST_SKIP() << "this thread can still list a folder of mode 000";
    const QSet<QString> found = find_non_folders(tree.root, NoPermissionOverride::command_prefix());

    const QStringList paths = dropped_on_panel({url_of(tree.root)});
    EXPECT_EQ(paths.size(), as_set(paths).size()) << "every path once";
    EXPECT_EQ(as_set(paths), found);
    for (const char* kept : {"notes.txt", ".hidden", "a/b/c/d/deep.txt", "broken_link", "file_link", "pipe"})
        EXPECT_TRUE(paths.contains(tree.path(kept))) << kept;
    for (const char* skipped : {"locked/secret.txt", "locked/inner/more.txt", "search_only/unseen.txt"})
        EXPECT_FALSE(paths.contains(tree.path(skipped))) << skipped;

    // Given directly, an unreadable folder contributes nothing; a file named in one is kept.
    EXPECT_EQ(dropped_on_panel({url_of(tree.locked), url_of(tree.search_only)}), QStringList());
    EXPECT_EQ(dropped_on_panel({url_of(tree.locked / "secret.txt")}), QStringList{tree.path("locked/secret.txt")});

    // Skipped silently: no message box or other window came up.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible()) << top->metaObject()->className();
}

TEST(Drop, TextOnlyDragIsRefusedEverywhere)
{
    AVListManager panel;
    const QList<QWidget*> targets = {&panel, panel.avlist, panel.avgrid};
    for (QWidget* target : targets) {
        EXPECT_TRUE(target->acceptDrops());
        QMimeData text;
        text.setText(QStringLiteral("/tmp"));
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_FALSE(enter.isAccepted());
    }
    // The import box and the header leave drops to the panel.
    for (auto* box : panel.findChildren<ImportWidget*>())
        EXPECT_FALSE(box->acceptDrops());
}

TEST(Drop, ViewsPassTheirOwnDrops)
{
    Tree tree;
    AVListManager panel;
    for (QWidget* view : QList<QWidget*>{panel.avlist, panel.avgrid}) {
        QSignalSpy spy(view, SIGNAL(dropped(QStringList)));
        QMimeData* mime = urls_of({url_of(tree.root / "a")});
        bool early = true;
        ASSERT_TRUE(drag_and_drop(view, mime, early, spy));
        EXPECT_FALSE(early);
        ASSERT_TRUE(spy.wait(2000));
        EXPECT_EQ(spy.at(0).at(0).toStringList(),
                  QStringList{QString::fromStdString((tree.root / "a/b/c/d/deep.txt").string())});
        delete mime;
    }
}
