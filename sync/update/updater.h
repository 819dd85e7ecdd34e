// The in-app updater: asks the maker's version service which release is current for this
// platform and whether it is newer than the running program.
#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "common/records.h"

class Updater
{
public:
    // (an update exists, the offered release or none)
    using CheckResult = std::pair<bool, std::optional<common::UpdateInformation>>;

    // Made on the first call, from any thread; lives until the process ends.
    static Updater* instance();

    virtual ~Updater() = default;

    // Blocks for the whole exchange: call it on a worker thread. Never throws; a check that
    // comes while another runs is answered at once with no update.
    CheckResult check_for_updates();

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

namespace updater {

// Run before every update check: on Windows it replaces a leftover updater executable beside
// the program; elsewhere there is nothing to do.
void init_application();
// The Windows tidying in folder: with both "updater.exe" and "updater.exe.old" the old one is
// deleted; with only the old one it is renamed back. Failures are logged, never raised.
void tidy_updater_files(const QString& folder);

}  // namespace updater
