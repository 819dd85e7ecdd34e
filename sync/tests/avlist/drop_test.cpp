// Drops on the media panel: which local paths a drop names, and when they are passed on.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QUrl>

#include <sys/stat.h>

#include <filesystem>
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

QSet<QString> find_non_folders(const fs::path& root)
{
    const auto result = keelwork_test::runCommand(
        {"sh", "-c", "find '" + root.string() + "' ! -type d ! \\( -type l -xtype d \\)"});
    QSet<QString> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
        lines.insert(QString::fromStdString(line));
    return lines;
}

QSet<QString> as_set(const QStringList& list) { return QSet<QString>(list.cbegin(), list.cend()); }

// A tree with no media names, so the import step that follows each drop opens nothing.
struct Tree {
    TempDir dir;
    fs::path root = dir / "root";
    Tree()
    {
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
};

}  // namespace

TEST(Drop, FolderGivesWhatFindListsOnceAndLater)
{
    Tree tree;
    AVListManager panel;
    QSignalSpy spy(&panel, &AVListManager::dropped);
    // The root, a file inside it given again, one URL twice, a web link.
    const QUrl inner = url_of(tree.root / "notes.txt");
    QMimeData* mime = urls_of({url_of(tree.root), inner, inner, QUrl("https://example.com/a.mov")});
    bool early = true;
    ASSERT_TRUE(drag_and_drop(&panel, mime, early, spy));
    EXPECT_FALSE(early) << "dropped must come after the drop handler returns";
    ASSERT_TRUE(spy.wait(2000));
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    const QStringList paths = spy.at(0).at(0).toStringList();
    EXPECT_EQ(paths.size(), as_set(paths).size()) << "every path once";
    EXPECT_EQ(as_set(paths), find_non_folders(tree.root));
    delete mime;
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
        AVListManager panel;
        QSignalSpy spy(&panel, &AVListManager::dropped);
        QMimeData* mime = urls_of(c.urls);
        bool early = true;
        ASSERT_TRUE(drag_and_drop(&panel, mime, early, spy)) << c.name;
        ASSERT_TRUE(spy.wait(2000)) << c.name;
        EXPECT_EQ(spy.count(), 1) << c.name;
        EXPECT_EQ(as_set(spy.at(0).at(0).toStringList()), c.expected) << c.name;
        delete mime;
    }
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
