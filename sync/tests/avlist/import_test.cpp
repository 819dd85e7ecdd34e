// The import box, the progress overlay and the import step, on the real engine.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>

#include "avlist/avlist_manager.h"
#include "avlist/offset_option.h"
#include "avlist/import_gui.h"
#include "avlistFixture.h"
#include "common/language_manager.h"
#include "support/grabSupport.h"

namespace fs = std::filesystem;

namespace {

// Counts the paint events of the watched widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(int& paints) : _paints(paints) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++_paints;
        return false;
    }

private:
    int& _paints;
};

void use_english()
{
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
}

// count WAVs made by ffmpeg, a text file and a hidden WAV, in a folder of their own.
struct MediaFolder {
    keelwork_test::TempDir dir;
    explicit MediaFolder(int count)
    {
        const fs::path source = dir / ".source.wav";
        EXPECT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=r=8000:d=0.05", "-c:a", "pcm_s16le",
                                           source.string()}));
        for (int i = 0; i < count; ++i)
            fs::copy_file(source, dir / ("take" + std::to_string(i) + ".wav"));
        keelwork_test::writeFile(dir / "readme.txt", "not media");
    }
    QString path() const { return QString::fromStdString(dir.path().string()); }
};

// What the overlay showed while it was open, sampled from the event loop.
struct Watch {
    QStringList texts;
    QStringList titles;
    bool seen = false;
    bool button_disabled_at_once = false;
    bool open_after_cancel = false;
    bool focus_inside = false;
    bool view_frozen = false;
};

// How a test cancels the import as soon as its overlay shows, if at all.
enum class EarlyCancel { None, Button, Escape };

class ImportStep : public avlist_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        use_english();
        window.resize(800, 600);
        panel = new AVListManager(&window);
        panel->resize(400, 600);
        window.show();
    }

    // Starts an import (start may return at once or only when it has ended), samples the
    // overlay from the event loop and returns when the overlay has closed.
    Watch watched(const std::function<void()>& start, EarlyCancel cancel = EarlyCancel::None)
    {
        Watch watch;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            auto* dialog = window.findChild<ImportLoadingDialog*>();
            if (!dialog || dialog->closed())
                return;
            if (!watch.seen) {
                watch.seen = true;
                // The view beneath the overlay waits to paint until the overlay closes.
                watch.view_frozen = !panel->current_mode_widget()->updatesEnabled();
                // One picture per test: tests of this folder run side by side.
                velmora_test::grabAndSave(&window, QStringLiteral("import_progress_") +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
                if (cancel != EarlyCancel::None) {
                    // Escape goes where the keyboard is: the overlay took it when it showed.
                    QWidget* focus = window.focusWidget();
                    watch.focus_inside = focus != nullptr && dialog->isAncestorOf(focus);
                    if (cancel == EarlyCancel::Escape)
                        QTest::keyClick(focus != nullptr ? focus : dialog, Qt::Key_Escape);
                    else
                        dialog->cancel_btn->click();
                    watch.button_disabled_at_once = !dialog->cancel_btn->isEnabled();
                    watch.open_after_cancel = !dialog->closed() && dialog->isVisible();
                }
            }
            watch.titles.append(dialog->import_loading_title_label->text());
            watch.texts.append(dialog->analyzed_label->text());
        });
        sampler.start(2);
        start();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !MenuMixin::import_running() && !window.findChild<ImportLoadingDialog*>(); }, 20000));
        EXPECT_TRUE(panel->current_mode_widget()->updatesEnabled());
        return watch;
    }
    Watch import_watched(const QStringList& paths, EarlyCancel cancel = EarlyCancel::None)
    {
        return watched([&] { panel->show_import_loading_dialog(paths); }, cancel);
    }
    // Cancels an import of many files the moment its overlay shows; the overlay stays until the
    // engine has ended the batch, and only what was imported by then has rows.
    void expect_early_cancel_to_wait_for_the_end(EarlyCancel cancel)
    {
        constexpr int count = 200;
        MediaFolder folder(count);
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths.append(folder.path() + "/take" + QString::number(i) + ".wav");
        QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
        const Watch watch = import_watched(paths, cancel);
        ASSERT_TRUE(watch.seen);
        EXPECT_TRUE(watch.focus_inside) << "the overlay did not take the keyboard";
        EXPECT_TRUE(watch.button_disabled_at_once);
        EXPECT_TRUE(watch.open_after_cancel);
        // The step returns only once the end of the import closed the overlay.
        ASSERT_EQ(finished.count(), 1);
        const QStringList imported = finished.at(0).at(0).toStringList();
        EXPECT_LE(imported.size(), count);
        EXPECT_EQ(int(sdk()->media_infos().size()), int(imported.size()));
        expect_one_item_per_file();
    }
    // Drops the folder on the panel as a file manager would and waits for its import.
    Watch drop_watched(const QString& folder)
    {
        QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(folder)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The drop hands its paths on one event-loop turn later; the import runs from there.
        return watched([&] {
            QCoreApplication::sendEvent(panel, &enter);
            QCoreApplication::sendEvent(panel, &drop);
            EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
        });
    }
    // Rows of the list and tiles of the grid, each against the bridge's count.
    void expect_one_item_per_file() const
    {
        const int files = int(sdk()->media_infos().size());
        EXPECT_EQ(panel->avlist->list_widget->count(), files);
        EXPECT_EQ(int(panel->avlist->items().size()), files);
        EXPECT_EQ(int(panel->avgrid->items().size()), files);
    }

    QWidget window;
    AVListManager* panel = nullptr;
};

}  // namespace

TEST(ImportBox, LeftPressOnlyEmitsOnceAndTextsAreEnglish)
{
    use_english();
    ImportWidget box;
    EXPECT_EQ(box.size(), QSize(211, 122));
    EXPECT_EQ(box.import_label->text(), QStringLiteral("Import"));
    EXPECT_EQ(box.import_tips_label->text(),
              QStringLiteral("Drop your files here\uFF0Csupports video and audio file import"));
    QSignalSpy spy(&box, &ImportWidget::clicked);
    QTest::mousePress(&box, Qt::RightButton);
    QTest::mousePress(&box, Qt::MiddleButton);
    EXPECT_EQ(spy.count(), 0);
    QTest::mousePress(&box, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    QTest::mouseRelease(&box, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&box, QStringLiteral("import_box"))));
}

TEST(ImportDialog, CountTextBarAndSingleCancel)
{
    use_english();
    QWidget window;
    window.resize(600, 400);
    auto* dialog = new ImportLoadingDialog(12, &window);
    EXPECT_EQ(dialog->analyzed_label->text(), QStringLiteral("0 / 12 files analyzed"));
    EXPECT_EQ(dialog->content->objectName(), QStringLiteral("rootFrame"));
    dialog->update_progress(3);
    EXPECT_EQ(dialog->progress_bar->value(), 3);
    EXPECT_EQ(dialog->analyzed_label->text(), QStringLiteral("3 / 12 files analyzed"));
    // Out of range: the bar keeps its value, the text shows what came.
    dialog->update_progress(13);
    EXPECT_EQ(dialog->progress_bar->value(), 3);
    EXPECT_EQ(dialog->analyzed_label->text(), QStringLiteral("13 / 12 files analyzed"));

    QSignalSpy spy(dialog, &ImportLoadingDialog::cancelled);
    dialog->cancel_btn->click();
    dialog->cancel_btn->click();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(dialog->cancel_btn->isEnabled());
    EXPECT_FALSE(dialog->closed());
    delete dialog;
}

// Counts come faster than the screen needs them, one per turn of the loop or several in one:
// the bar and the count are painted a few times a second, and the last count all the same.
TEST(ImportDialog, QuickCountsPaintBoundedAndEndAtTheLast)
{
    use_english();
    QWidget window;
    window.resize(600, 400);
    window.show();
    constexpr int total = 1000;
    auto* dialog = new ImportLoadingDialog(total, &window);
    dialog->show();
    QCoreApplication::processEvents();
    int bar_paints = 0;
    int label_paints = 0;
    PaintCounter bar_counter(bar_paints);
    PaintCounter label_counter(label_paints);
    dialog->progress_bar->installEventFilter(&bar_counter);
    dialog->analyzed_label->installEventFilter(&label_counter);

    QElapsedTimer clock;
    clock.start();
    for (int count = 1; count < total; ++count) {
        dialog->update_progress(count);
        if (count % 2 == 0)
            QCoreApplication::processEvents();
    }
    const int bound = int(clock.elapsed() / ImportLoadingDialog::MinPaintInterval) + 2;
    EXPECT_GE(bar_paints, 1);
    EXPECT_LE(bar_paints, bound);
    EXPECT_LE(label_paints, bound);
    // The last count of a cancelled batch: painted once the interval is over.
    const int before = bar_paints;
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar_paints > before; }, 20000));
    EXPECT_EQ(dialog->progress_bar->value(), total - 1);
    EXPECT_EQ(dialog->analyzed_label->text(), QStringLiteral("999 / 1000 files analyzed"));
    // The full count is painted at once, however soon it comes.
    dialog->update_progress(total - 1);
    const int at_end = bar_paints;
    const int label_at_end = label_paints;
    dialog->update_progress(total);
    EXPECT_GT(bar_paints, at_end);
    EXPECT_GT(label_paints, label_at_end);
    EXPECT_EQ(dialog->progress_bar->value(), total);
    EXPECT_EQ(dialog->analyzed_label->text(), QStringLiteral("1000 / 1000 files analyzed"));
    delete dialog;
}

TEST_F(ImportStep, FolderDropCountsUpAndClosesItself)
{
    constexpr int count = 60;
    MediaFolder folder(count);
    QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
    const Watch watch = drop_watched(folder.path());
    EXPECT_EQ(finished.count(), 1);
    ASSERT_TRUE(watch.seen);
    EXPECT_TRUE(watch.view_frozen);
    EXPECT_EQ(watch.titles.first(), QStringLiteral("Analyzing media"));
    EXPECT_TRUE(watch.texts.first().endsWith(QStringLiteral(" / 60 files analyzed"))) << watch.texts.first().toStdString();
    int last = -1;
    for (const QString& text : watch.texts) {
        const int value = text.section(' ', 0, 0).toInt();
        EXPECT_GE(value, last) << "counts only rise";
        last = value;
    }
    EXPECT_EQ(int(sdk()->media_infos().size()), count) << "the hidden WAV and the text file stay out";
    EXPECT_EQ(panel->stacked_widget->currentIndex(), 1);
    expect_one_item_per_file();
}

TEST_F(ImportStep, DroppedAgainAFolderKeepsOneRowPerFileWithItsRecordGroupAndOffset)
{
    constexpr int count = 8;
    MediaFolder folder(count);
    drop_watched(folder.path());
    const QString take = folder.path() + "/take3.wav";
    sdk()->set_group_ids({take}, 3);
    sdk()->set_offset_times({take}, 2000, OffsetType::Seconds);
    panel->update_offset_option({take}, OffsetOption{2000, OffsetType::Seconds});
    const QList<AVItemMixin*> rows_before = panel->avlist->items();
    const QList<AVItemMixin*> tiles_before = panel->avgrid->items();
    const MediaInfoPtr record = sdk()->media_info(take);

    drop_watched(folder.path());
    expect_one_item_per_file();
    EXPECT_EQ(int(sdk()->media_infos().size()), count);
    EXPECT_EQ(panel->avlist->items(), rows_before) << "the same row widgets, in the same order";
    EXPECT_EQ(panel->avgrid->items(), tiles_before);
    EXPECT_EQ(sdk()->media_info(take), record) << "the engine kept its record";
    for (AVView* view : {static_cast<AVView*>(panel->avlist), static_cast<AVView*>(panel->avgrid)}) {
        AVItemMixin* item = view->find_items_with_filepaths({take}).first();
        EXPECT_EQ(item->media_info, record);
        EXPECT_EQ(item->media_info->groupID, 3);
        EXPECT_EQ(item->group->text(), QStringLiteral("3"));
        EXPECT_EQ(item->offset_option, (OffsetOption{2000, OffsetType::Seconds}));
    }
    AVItemMixin* row = panel->avlist->find_items_with_filepaths({take}).first();
    EXPECT_EQ(row->offset_label->text(), QStringLiteral("+2.00 Seconds"));
    EXPECT_TRUE(row->offset_label->isVisibleTo(row->offset_label->window()));
}

TEST_F(ImportStep, NonMediaOnlyOpensNothing)
{
    MediaFolder folder(0);
    QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
    const Watch watch = import_watched({folder.path() + "/readme.txt", folder.path() + "/.source.wav"});
    EXPECT_FALSE(watch.seen);
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(panel->stacked_widget->currentIndex(), 0);
}

TEST_F(ImportStep, EarlyCancelKeepsTheOverlayUntilTheEnd)
{
    expect_early_cancel_to_wait_for_the_end(EarlyCancel::Button);
}

TEST_F(ImportStep, EscapeIsTheCancelAndTheOverlayStaysUntilTheEnd)
{
    expect_early_cancel_to_wait_for_the_end(EarlyCancel::Escape);
}

TEST_F(ImportStep, SecondBatchAndRemovalWhileOneRunsAreRefused)
{
    MediaFolder folder(20);
    QStringList paths;
    for (int i = 0; i < 20; ++i)
        paths.append(folder.path() + "/take" + QString::number(i) + ".wav");
    int nested_dialogs = -1;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(MenuMixin::import_running());
        panel->show_import_loading_dialog({paths.first()});  // returns at once: refused
        nested_dialogs = int(window.findChildren<ImportLoadingDialog*>().size());
        panel->remove_files();
    });
    QSignalSpy removed(sdk(), &SyncSdkWrapper::file_removed);
    import_watched(paths);
    EXPECT_EQ(removed.count(), 0) << "Backspace and Delete wait for the end of the batch";
    panel->remove_files();
    EXPECT_EQ(removed.count(), 1) << "afterwards the bridge is asked (with nothing selected)";
    EXPECT_EQ(nested_dialogs, 1);
    EXPECT_FALSE(MenuMixin::import_running());
    EXPECT_EQ(int(sdk()->media_infos().size()), 20);
}
