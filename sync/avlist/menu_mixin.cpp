#include "avlist/menu_mixin.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "app_log.h"
#include "avlist/import_gui.h"
#include "common/dialog_manager.h"
#include "common/file_dialog.h"
#include "common/i18n_extensions.h"
#include "common/sync_sdk_wrapper.h"
#include "components/info_bar.h"
#include "utils.h"

namespace {

bool running = false;

MenuMixin::ReadAudioTcOpener& read_audio_tc_opener()
{
    static MenuMixin::ReadAudioTcOpener opener;
    return opener;
}

// Marks a batch as running for the life of its overlay, also when the nested loop unwinds.
class RunningBatch
{
public:
    RunningBatch() { running = true; }
    ~RunningBatch() { running = false; }
    RunningBatch(const RunningBatch&) = delete;
    RunningBatch& operator=(const RunningBatch&) = delete;
};

// Keeps the view from painting while the progress overlay covers it. Every paint beneath the
// overlay re-renders its shadowed content over the whole window, at a cost that grows with the
// rows already there; the rows that arrived show together when the overlay closes.
class FrozenBeneathOverlay
{
public:
    explicit FrozenBeneathOverlay(QWidget* view) : _view(view) { _view->setUpdatesEnabled(false); }
    ~FrozenBeneathOverlay() { _view->setUpdatesEnabled(true); }
    FrozenBeneathOverlay(const FrozenBeneathOverlay&) = delete;
    FrozenBeneathOverlay& operator=(const FrozenBeneathOverlay&) = delete;

private:
    QWidget* _view;
};

// Registers the open file chooser and unregisters it however its run ends.
class RegisteredChooser
{
public:
    explicit RegisteredChooser(QDialog* dialog) { DialogManager::instance().register_dialog(key(), dialog); }
    ~RegisteredChooser() { DialogManager::instance().unregister(key()); }
    RegisteredChooser(const RegisteredChooser&) = delete;
    RegisteredChooser& operator=(const RegisteredChooser&) = delete;

private:
    static QString key() { return QStringLiteral("ImportDialog"); }
};

}  // namespace

bool MenuMixin::import_running() { return running; }

void MenuMixin::show_import_dialog()
{
    // "Ctrl+O" is not held back by the progress overlay, but the engine takes one batch at a time.
    if (running)
        return;
    QWidget* window = menu_host()->window();
    QFileDialog dialog(window, QStringLiteral("Open file"), QDir::home().filePath(QStringLiteral("Downloads")));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    int result = 0;
    {
        RegisteredChooser registered(&dialog);
        result = centered_file_dialog(window, [&] { return dialog.exec(); });
    }
    const QStringList files = result != 0 ? dialog.selectedFiles() : QStringList();
    if (!files.isEmpty())
        show_import_loading_dialog(files);
}

void MenuMixin::show_import_loading_dialog(const QStringList& files)
{
    QStringList kept;
    for (const QString& file : files)
        if (utils::is_media_file(file))
            kept.append(file);
    if (kept.isEmpty())
        return;
    if (running) {
        app_log::info("import refused while another batch runs: {} files", kept.size());
        return;
    }
    RunningBatch batch;

    auto* dialog = new ImportLoadingDialog(int(kept.size()), menu_host()->window());
    SyncSdkWrapper* bridge = sdk();
    QObject::connect(dialog, &ImportLoadingDialog::cancelled, bridge, &SyncSdkWrapper::cancel_import_files);
    // Connected before the overlay's close, so that it is known when the overlay's loop returns.
    bool ended = false;
    QObject batch_end;  // disconnects as this call returns
    QObject::connect(bridge, &SyncSdkWrapper::import_finished, &batch_end, [&ended] { ended = true; });
    // The overlay is the handlers' context: they end with it, so a later batch never reaches them.
    const quintptr overlay_id = reinterpret_cast<quintptr>(dialog);
    QObject::connect(bridge, &SyncSdkWrapper::import_finished, dialog, [dialog, overlay_id] {
        if (dialog->closed())
            app_log::info("import dialog {} closed", overlay_id);
        else
            dialog->close();
    });
    QObject::connect(bridge, &SyncSdkWrapper::import_refused, dialog, [dialog] {
        if (!dialog->closed())
            dialog->close();
    });
    QObject::connect(bridge, &SyncSdkWrapper::imported_number, dialog, [dialog](int value) {
        if (!dialog->closed())
            dialog->update_progress(value);
    });
    bridge->import_files(kept);
    {
        FrozenBeneathOverlay frozen(menu_host());
        dialog->exec();
    }
    // The overlay also closes when the program quits mid-batch: name refusals only of a batch
    // that ended.
    if (ended)
        report_refused_files(bridge->refused_files());
}

void MenuMixin::report_refused_files(const QList<std::pair<QString, QString>>& refused)
{
    if (refused.isEmpty())
        return;
    for (const auto& [path, reason] : refused)
        app_log::logger()->warn("file could not be read: {} ({})", path.toStdString(), reason.toStdString());
    const QString text = QString::number(refused.size()) + QLatin1Char(' ')
                         + I18nMixin::translate(refused.size() == 1 ? "file_not_read" : "files_not_read");
    ToastManager::instance()->show(text, 1000, menu_host()->window());
}

void MenuMixin::set_read_audio_tc_opener(ReadAudioTcOpener opener) { read_audio_tc_opener() = std::move(opener); }

void MenuMixin::show_read_audio_tc()
{
    const MediaInfoList records = selected_media_infos();
    if (const auto& opener = read_audio_tc_opener())
        opener(menu_host()->window(), records);
    else
        app_log::info("read audio timecode requested for {} files", records.size());
}
