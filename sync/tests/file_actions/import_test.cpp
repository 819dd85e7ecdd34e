// Choosing files and importing them behind the progress overlay, on the real engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sstream>
#include <spdlog/sinks/ostream_sink.h>

#include "app_log.h"
#include "avlist/avlist_manager.h"
#include "avlist/import_gui.h"
#include "avlistFixture.h"
#include "common/dialog_manager.h"
#include "common/language_manager.h"
#include "support/grabSupport.h"

namespace {

// Hands paths to the import panel and checks which files reach the engine, what the progress
// overlay shows and whether it goes away. file() makes the inputs in a temporary folder, and
// import() runs one batch while a timer samples the overlay. Spies on import_finished count the
// completed batches; each is created before its import starts, since a spy records only later
// signals.
class ImportFiles : public avlist_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        window.resize(800, 600);
        panel = new AVListManager(&window);
        panel->resize(400, 600);
        window.show();
    }
    // Without copy_of the file holds plain text under whatever name is given; with it, the file is
    // a copy of real media. QFile::copy() does not overwrite, so a copied name can be used once
    // per test.
    QString file(const QString& name, const QString& copy_of = {})
    {
        const QString path = QString::fromStdString((dir / name.toStdString()).string());
        if (copy_of.isEmpty()) {
            keelwork_test::writeFile(dir / name.toStdString(), "not media\n");
        } else {
            EXPECT_TRUE(QFile::copy(copy_of, path));
        }
        return path;
    }
    // Runs the import; returns the overlay's texts seen while it was open.
    QStringList import(const QStringList& paths)
    {
        QStringList texts;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            auto* overlay = window.findChild<ImportLoadingDialog*>();
            // A closed overlay can still be a child of the window until it is deleted, so it is
            // skipped.
            if (overlay && !overlay->closed()) {
                if (texts.isEmpty()) {
                    // The first entry is the text for zero analyzed files, asked for directly,
                    // because some files may already be counted by the first tick. That makes the
                    // first text predictable.
                    texts.append(overlay->analyzed_label_text(0));
                    // One picture per test: tests of this folder run side by side.
                    const QImage shown = velmora_test::grabAndSave(
                        &window, QStringLiteral("import_overlay_") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
                    EXPECT_TRUE(velmora_test::hasContent(shown));
                }
                texts.append(overlay->analyzed_label->text());
            }
        });
        sampler.start(2);
        panel->show_import_loading_dialog(paths);
        // Waits until the overlay is deleted, not merely closed; the sampler's ticks are delivered
        // while this wait processes events.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<ImportLoadingDialog*>(); }, 20000));
        return texts;
    }
    keelwork_test::TempDir dir;
    QWidget window;
    AVListManager* panel = nullptr;
};

}  // namespace

TEST_F(ImportFiles, OnlyMediaFilesAreImportedAndTheOverlayClosesAtTheEnd)
{
    const auto& media = bridge_test::media();
    // The upper-case extension must be accepted. The dot file has the same contents as this clip,
    // so only its name can rule it out. Of four paths two remain, hence "0 / 2".
    const QString clip = file("clip.MOV", media.mov);
    const QString take = file("take.wav", media.plain_wav);
    const QString notes = file("notes.txt");
    const QString hidden = file(".clip.mov", media.mov);

    QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
    const QStringList texts = import({clip, take, notes, hidden});
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), "0 / 2 files analyzed");
    ASSERT_EQ(finished.count(), 1);
    QStringList imported = finished.first().first().toStringList();
    // Both lists are sorted, so the order in which the files finish does not matter.
    imported.sort();
    QStringList expected{clip, take};
    expected.sort();
    EXPECT_EQ(imported, expected);
    EXPECT_EQ(sdk()->media_infos().size(), 2u);

    // Nothing to import: no overlay, no import.
    panel->show_import_loading_dialog({notes, hidden});
    // The count is still the 1 of the first import. The overlay is looked for without any wait, so
    // it must not even have been created.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(window.findChild<ImportLoadingDialog*>(), nullptr);
}

TEST_F(ImportFiles, AnOverlaysHandlersEndWithIt)
{
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // Only the bare message is written, so the line checks below can match from the start of a
    // line.
    sink->set_pattern("%v");
    app_log::logger()->sinks().push_back(sink);
    const auto& media = bridge_test::media();
    QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
    // Each import waits for its overlay to go, so a handler left behind by the first would be
    // called at the end of the second and third.
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        import({file(name, media.plain_wav)});
    app_log::logger()->flush();
    // The sink refers to the local stream, so it leaves the shared logger before that stream ends,
    // and before an ASSERT could return early.
    app_log::logger()->sinks().pop_back();
    ASSERT_EQ(finished.count(), 3);
    EXPECT_EQ(sdk()->media_infos().size(), 3u);

    // Each overlay was closed by its own batch's end; no later end reached a gone overlay.
    int stale = 0;
    for (const QString& line : QString::fromStdString(out.str()).split('\n'))
        stale += line.startsWith("import dialog ") && line.endsWith(" closed") ? 1 : 0;
    EXPECT_EQ(stale, 0) << out.str();
}

TEST_F(ImportFiles, TheChooserIsRegisteredOnlyWhileItRuns)
{
    bool registered_while_open = false;
    QString title;
    QString folder;
    // Starts as a mode other than the expected one, so the check fails if the chooser was never
    // read.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr, 10000);
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        registered_while_open = DialogManager::instance().has_dialog_show();
        title = chooser->windowTitle();
        mode = chooser->fileMode();
        folder = chooser->directory().absolutePath();
        // Cancelling ends the chooser's loop, so show_import_dialog() returns with nothing chosen
        // and no import follows.
        chooser->reject();
    });
    QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
    panel->show_import_dialog();
    EXPECT_TRUE(registered_while_open);
    EXPECT_EQ(title, "Open file");
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    // The folder is checked only where the home folder has a "Downloads".
    if (QDir::home().exists("Downloads")) {
        EXPECT_EQ(folder, QDir::home().filePath("Downloads"));
    }
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
    EXPECT_TRUE(finished.isEmpty());
}
