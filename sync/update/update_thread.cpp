/*
 * Runs one update attempt and turns its outcome into signals. run() blocks in Updater::update()
 * and passes its progress on; every way out of it ends in completed, so a listener is not left
 * waiting.
 */
#include "update/update_thread.h"

#include "app_log.h"
#include "update/updater.h"

UpdateThread::UpdateThread(const common::UpdateInformation& update_info, Updater* updater)
    : QThread(nullptr), _update_info(update_info), _downlaod_uri(update_info.uri()), _updater(updater)
{
}

void UpdateThread::_download_progress_callback(int progress, const QString& message)
{
    emit progress_changed(progress, message);
}

void UpdateThread::run()
{
    try {
        app_log::info("update thread start, download_uri {}", _downlaod_uri.toStdString());
        const auto result = _updater->update(
            _update_info, [this](int progress, const QString& message) { _download_progress_callback(progress, message); });
        // A platform without in-app update returns no result; throwing sends it through the
        // failure path below.
        if (!result)
            throw std::runtime_error("the updater gave no result");
        emit completed(result->first, result->second);
    } catch (const std::exception& error) {
        app_log::error("update thread failed, {}", error.what());
        emit completed(false, QString());
    } catch (...) {
        app_log::error("update thread failed, unknown error");
        emit completed(false, QString());
    }
}
