// The in-app updater: asks the maker's version service which release is current for this
// platform and whether it is newer than the running program.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "common/records.h"

class QFile;

// The base of the platform updaters below; instance() makes the one that fits the system.
class Updater
{
public:
    // (an update exists, the offered release or none)
    using CheckResult = std::pair<bool, std::optional<common::UpdateInformation>>;
    // (percent, message): 0 to 50 while the package downloads, 50 to 100 while it is unpacked.
    using ProgressCallback = std::function<void(int, const QString&)>;
    // (success, failure message)
    using UpdateResult = std::pair<bool, QString>;
    // Starts a program detached from this one; false when it could not be started.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

    // Made on the first call, from any thread, for the system that runs (macOS, Windows, any
    // other); lives until the process ends.
    static Updater* instance();

    virtual ~Updater() = default;

    // Blocks for the whole exchange: call it on a worker thread. Never throws; a check that
    // comes while another runs is answered at once with no update.
    CheckResult check_for_updates();

    // Downloads the offered package into a temporary file, checks its MD5 digest and hands it to
    // install(). Runs on the update thread. No result where the platform has no in-app update.
    virtual std::optional<UpdateResult> update(const common::UpdateInformation& update_info,
                                               const ProgressCallback& callback);
    // Streams the package at `url` into `f`; false after any failure (logged).
    virtual bool download_package(const QString& url, QFile& f, const ProgressCallback& callback);
    // Puts the downloaded, verified package in place; nothing here.
    virtual bool install(const QString& app_path, QFile& zip_file, const ProgressCallback& callback);
    // Ends the program and opens the updated one; nothing here.
    virtual void restart();
    virtual void _recovery() {}
    // Unpacks the package over `destination`, all or nothing (see package_unzip).
    virtual bool _unzip(QFile& zip, const QString& destination, const QStringList& allow_prefixs = {},
                        const ProgressCallback& callback = {});
    virtual QString _extract_package_uri(const QMap<QString, QString>& config);
    // The folder that holds the running executable.
    virtual QString _get_app_path();

    // The running executable's path; tests put the program inside a fake bundle.
    static QString executable_path();
    static void override_executable_path(const std::optional<QString>& path);
    // How restart() starts the reopened program; tests record the call instead.
    static void set_process_starter(ProcessStarter starter);
    static bool start_process(const QString& program, const QStringList& arguments);
    // Run by restart() before the new instance starts, so that it does not find this one
    // holding the single-instance guard; the shell sets it.
    static void set_instance_guard_release(std::function<void()> release);
    static void release_instance_guard();
    // Run by restart() when the reopened program could not be started: this one takes the
    // guard again, so that it never runs unguarded; false when another instance holds it
    // meanwhile (then this one ends). True when the shell set none.
    static void set_instance_guard_reclaim(std::function<bool()> reclaim);
    static bool reclaim_instance_guard();

    QString _current_version() const;
    // "V " and the first two fields of the version (with its suffix), then "-" and the stage.
    QString current_version_display() const;
    static QString extract_major_minor(const QString& version);
    // 1 when local is newer, 0 when equal, -1 when older; suffixes after "-" are ignored.
    // Throws std::invalid_argument on a character other than a digit or "." in a field it reads.
    static int _compare_version(const QString& local, const QString& remote);

    // The device number sent to the service.
    virtual int _machine() const;

protected:
    Updater() = default;

private:
    CheckResult _ask_service();

    std::atomic<bool> _checking{false};
    std::mutex _remote_version_mutex;
    std::optional<QString> _remote_version;
};

// The whole in-app update: the package is unpacked over the application bundle.
class MacOSUpdater : public Updater
{
public:
    MacOSUpdater() = default;
    bool install(const QString& app_path, QFile& zip_file, const ProgressCallback& callback) override;
    // Releases the single-instance guard, starts `open -n -a <bundle>` and quits this program;
    // when `open` cannot be started, takes the guard again and runs on (or ends, see
    // reclaim_instance_guard).
    void restart() override;
    QString _extract_package_uri(const QMap<QString, QString>& config) override;
    // The application bundle: the executable's path without its last three components.
    QString _get_target() const;
    QString _get_excutalbe() const;
    int _machine() const override;
};

// Windows users get the download page instead of an in-app update.
class WindowsUpdater : public Updater
{
public:
    WindowsUpdater() = default;
    std::optional<UpdateResult> update(const common::UpdateInformation& update_info,
                                       const ProgressCallback& callback) override;
    bool install(const QString& app_path, QFile& zip_file, const ProgressCallback& callback) override;
    void restart() override;
    QString _extract_package_uri(const QMap<QString, QString>& config) override;
    int _machine() const override;
};

// Downloads and verifies like macOS; installing is not done on this system.
class LinuxUpdater : public Updater
{
public:
    LinuxUpdater() = default;
    bool install(const QString& app_path, QFile& zip_file, const ProgressCallback& callback) override;
    int _machine() const override;
};

namespace updater {

// Run before every update check: on Windows it replaces a leftover updater executable beside
// the program; elsewhere there is nothing to do.
void init_application();
// The Windows tidying in folder: with both "updater.exe" and "updater.exe.old" the old one is
// deleted; with only the old one it is renamed back. Failures are logged, never raised.
void tidy_updater_files(const QString& folder);

}  // namespace updater
