// The process-wide owner of the stored options: sync_settings.json, app_settings.json and
// privacy_settings.json in the application data folder, read once when the manager is made, written only on request.
#pragma once

#include <QString>

#include "common/settings_records.h"

class ConfigurationManager {
public:
    // Made on the first call (after the application object exists, so that the folder is the
    // one the log and the engine use); lives until the process ends.
    static ConfigurationManager& instance();

    ConfigurationManager(const ConfigurationManager&) = delete;
    ConfigurationManager& operator=(const ConfigurationManager&) = delete;

    common::SyncSettings sync_settings;
    common::AppSettings app_settings;
    common::PrivacySettings privacy_settings;

    void init() {}
    void load();
    void load_app_settings();
    void load_privacy_settings();
    // A file is replaced only once its new content is complete; false (and a logged error)
    // when it could not be, in which case the old file stays as it was.
    bool save();
    bool save_app_settings();
    bool save_privacy_settings();
    bool reset_sync_settings();

    QString sync_settings_path() const { return _sync_settings_path; }
    QString app_settings_path() const { return _app_settings_path; }
    QString privacy_settings_path() const { return _privacy_settings_path; }

private:
    ConfigurationManager();

    static ConfigurationManager* _instance;
    const QString _sync_settings_path;
    const QString _app_settings_path;
    const QString _privacy_settings_path;
};
