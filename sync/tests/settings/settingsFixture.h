// A shown window for the settings dialog, fresh stored settings per test, the application log
// and the engine log as a test reads them, and a way to act inside the dialog's modal run.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <spdlog/sinks/ringbuffer_sink.h>


class SettingsDialog;

namespace settings_test {

// Every line the application log writes while it lives, without time and level.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    // The lines that start with prefix, in order.
    QStringList starting_with(const QString& prefix) const;

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
};

// A 1440 x 900 window styled like the main window, shown and exposed.
std::unique_ptr<QWidget> shown_window(int width = 1440, int height = 900);

QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& bytes);

// The engine log's lines, everything written so far flushed first.
QStringList engine_log_lines();

// The stored sync options of a fresh record, as the configuration manager writes them.
inline constexpr const char* kDefaultSyncLine =
    R"({"audioTimeCodeEnabled": true, "shiftEnabled": true, "autoSetSyncGroupsEnabled": true, )"
    R"("linearTimelineModeEnabled": false, "exportNameRule": 0, "addSuffixEnabled": false, )"
    R"("exportMetadataRule": 0, "prefix": "Trk", "muteAudioTimeCodeEnabled": true, "mxfImportAudioType": 0})";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static QString sync_file();
    static QString app_file();

    // Calls open (a manager call that runs the dialog modally) and, inside the modal run, body
    // with the open dialog. A dialog still open after body is closed so that open returns.
    // False when no dialog showed.
    static bool while_open(const std::function<void()>& open, const std::function<void(SettingsDialog*)>& body);

    std::unique_ptr<QWidget> window;
};

}  // namespace settings_test
