/*
 * Holds three settings records in memory and mirrors each one in its own JSON file. Making the
 * manager loads all three through load_file, and the save methods turn a record into JSON and pass
 * it to save_file. Load errors are logged and go no further, while save errors are logged and also
 * returned as false. Changes to the public records stay in memory until the matching save method
 * is called.
 */
#include "common/configuration_manager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <exception>
#include <stdexcept>

#include "utils.h"

namespace {

QString data_file(const char* name)
{
    return QDir(utils::application_data_path()).filePath(QString::fromLatin1(name));
}

// Reads one settings file into a record; a missing file is silently left alone.
template <typename Record>
void load_file(const QString& path, Record& record, const char* info_line, const char* error_line)
{
    // Failures end in the log here, so a bad file does not stop the constructor; if reading or
    // parsing fails, the record keeps the values it had.
    try {
        if (!QFile::exists(path)) {
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        const QByteArray text = file.readAll();
        // readAll cannot report a failure itself, so the error state is checked before partial
        // text reaches the parser.
        if (file.error() != QFileDevice::NoError) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        const common::Json json = common::Json::parse(text.constBegin(), text.constEnd());
        qInfo().noquote() << info_line << QString::fromStdString(common::json_line(json));
        record.from_json(json);
    } catch (const std::exception& error) {
        qCritical().noquote() << error_line << QString::fromUtf8(error.what());
    }
}

// Writes everything or nothing: QSaveFile replaces the file only on commit, and a short
// write (a full disk) is caught here because a buffered flush would let it pass.
bool write_all(QSaveFile& file, const std::string& text)
{
    qint64 written = 0;
    const auto size = qint64(text.size());
    while (written < size) {
        // A write may take fewer bytes than asked: of 10 bytes, a step of 6 leaves 4 for the next
        // pass, starting at offset 6.
        const qint64 step = file.write(text.data() + written, size - written);
        // Zero counts as failure too, or the loop could spin without progress.
        if (step <= 0) {
            return false;
        }
        written += step;
    }
    return true;
}

bool save_file(const QString& path, const common::Json& json, const char* error_line)
{
    QString problem;
    try {
        const std::string text = common::json_line(json);
        QSaveFile file(path);
        // The order matters: commit runs only after open and write_all have succeeded; otherwise
        // the QSaveFile is destroyed uncommitted and drops what was written.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !write_all(file, text) ||
            !file.commit()) {
            problem = QStringLiteral("%1: %2").arg(path, file.errorString());
        }
    } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
    }
    if (problem.isEmpty()) {
        return true;
    }
    qCritical().noquote() << error_line << problem;
    return false;
}

}  // namespace

ConfigurationManager* ConfigurationManager::_instance = nullptr;

ConfigurationManager& ConfigurationManager::instance()
{
    if (!_instance) {
        _instance = new ConfigurationManager();
    }
    return *_instance;
}

ConfigurationManager::ConfigurationManager()
    : _sync_settings_path(data_file("sync_settings.json")),
      _app_settings_path(data_file("app_settings.json")),
      _privacy_settings_path(data_file("privacy_settings.json"))
{
    load();
    load_app_settings();
    load_privacy_settings();
}

// A missing file leaves the present values in place, so calling this again does not restore
// defaults.
void ConfigurationManager::load()
{
    load_file(_sync_settings_path, sync_settings, "init sync settings,",
              "load sync settings exception,");
}

void ConfigurationManager::load_app_settings()
{
    load_file(_app_settings_path, app_settings, "init app settings,",
              "load app settings exception,");
}

void ConfigurationManager::load_privacy_settings()
{
    load_file(_privacy_settings_path, privacy_settings, "init privacy settings,",
              "load privacy settings exception,");
}

bool ConfigurationManager::save()
{
    return save_file(_sync_settings_path, sync_settings.to_json(), "save sync settings exception,");
}

bool ConfigurationManager::save_app_settings()
{
    return save_file(_app_settings_path, app_settings.to_json(), "save app settings exception,");
}

bool ConfigurationManager::save_privacy_settings()
{
    return save_file(_privacy_settings_path, privacy_settings.to_json(), "save privacy settings exception,");
}

bool ConfigurationManager::reset_sync_settings()
{
    qInfo().noquote() << "reset sync settings start";
    // Memory changes before the write: if save fails, the defaults apply in this process while the
    // file keeps the earlier settings.
    sync_settings = common::SyncSettings();
    const bool saved = save();
    qInfo().noquote() << "reset sync settings end";
    return saved;
}
