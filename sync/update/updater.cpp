/*
 * Finds, fetches, verifies and installs a newer release, then reopens the program. Updater holds
 * the shared steps, and the platform classes replace those that differ, such as install(),
 * restart() and the device number. A check goes from the re-entry flag through the HTTP request to
 * the version comparison; update() goes from download through the MD5 comparison to install().
 * Both block their caller. Restarting is a separate call, which hands the single-instance guard
 * over to the new process. The hooks for paths, process start and guard are process-wide and share
 * one mutex.
 */
#include "update/updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app_log.h"
#include "common/enums.h"
#include "config.h"
#include "update/package_download.h"
#include "update/package_unzip.h"
#include "update/service_addresses.h"
#include "utils.h"

namespace {

constexpr int ServiceTimeoutMs = 30000;

// Clears the re-entry flag on every way out of a check.
struct CheckingGuard {
    std::atomic<bool>& flag;
    ~CheckingGuard() { flag.store(false); }
};

std::runtime_error check_error(const QString& text) { return std::runtime_error(text.toStdString()); }

// A missing key gives an undefined value, so an absent, null or numeric field throws alike. An
// empty string passes.
QString required_text(const QJsonObject& record, const char* key)
{
    const QJsonValue value = record.value(QLatin1String(key));
    if (!value.isString())
        throw check_error(QStringLiteral("version record without text field ") + QLatin1String(key));
    return value.toString();
}

// Guards the four hooks below. They are copied out under the lock and called after it is released,
// so a hook may itself call one of the setters without a deadlock.
std::mutex overrides_mutex;
std::optional<QString> executable_path_override;
Updater::ProcessStarter process_starter;
std::function<void()> instance_guard_release;
std::function<bool()> instance_guard_reclaim;

Updater* make_platform_updater()
{
    if (utils::is_macos())
        return new MacOSUpdater;
    if (utils::is_windows())
        return new WindowsUpdater;
    return new LinuxUpdater;
}

QString megabytes(double value) { return QString::number(value, 'f', 2); }

}  // namespace

Updater* Updater::instance()
{
    // Initialisation of a local static runs once even when several threads arrive together, so
    // they all get the same updater.
    static Updater* updater = make_platform_updater();  // lives as long as the process
    return updater;
}

QString Updater::executable_path()
{
    std::lock_guard lock(overrides_mutex);
    return executable_path_override.value_or(QCoreApplication::applicationFilePath());
}

void Updater::override_executable_path(const std::optional<QString>& path)
{
    std::lock_guard lock(overrides_mutex);
    executable_path_override = path;
}

void Updater::set_process_starter(ProcessStarter starter)
{
    std::lock_guard lock(overrides_mutex);
    process_starter = std::move(starter);
}

bool Updater::start_process(const QString& program, const QStringList& arguments)
{
    ProcessStarter starter;
    {
        std::lock_guard lock(overrides_mutex);
        starter = process_starter;
    }
    return starter ? starter(program, arguments) : QProcess::startDetached(program, arguments);
}

void Updater::set_instance_guard_release(std::function<void()> release)
{
    std::lock_guard lock(overrides_mutex);
    instance_guard_release = std::move(release);
}

void Updater::release_instance_guard()
{
    std::function<void()> release;
    {
        std::lock_guard lock(overrides_mutex);
        release = instance_guard_release;
    }
    if (release)
        release();
}

void Updater::set_instance_guard_reclaim(std::function<bool()> reclaim)
{
    std::lock_guard lock(overrides_mutex);
    instance_guard_reclaim = std::move(reclaim);
}

bool Updater::reclaim_instance_guard()
{
    std::function<bool()> reclaim;
    {
        std::lock_guard lock(overrides_mutex);
        reclaim = instance_guard_reclaim;
    }
    // Without a hook there is no guard to lose, so the answer is true and restart() lets this
    // instance run on.
    return reclaim ? reclaim() : true;
}

QString Updater::_current_version() const { return QString::fromUtf8(config::VERSION); }

QString Updater::current_version_display() const
{
    // With version "1.4.2" and stage "rc" this shows "V 1.4-rc"; with an empty stage, "V 1.4".
    QString shown = extract_major_minor(_current_version());
    const QString stage = QString::fromUtf8(config::STAGE);
    if (!stage.isEmpty())
        shown += QLatin1Char('-') + stage;
    return QStringLiteral("V ") + shown;
}

// Keeps two dotted fields and the first suffix: "1.4.2-beta-3" splits into "1.4.2", "beta" and "3"
// and gives "1.4-beta". A version with a single field, such as "2", stays "2".
QString Updater::extract_major_minor(const QString& version)
{
    const QStringList pieces = version.split(QLatin1Char('-'));
    QString result = pieces.first().split(QLatin1Char('.')).mid(0, 2).join(QLatin1Char('.'));
    if (pieces.size() > 1)
        result += QLatin1Char('-') + pieces.at(1);
    return result;
}

// Compares field by field and stops at the first difference, so a bad character in a later field
// goes unnoticed: "2.x" against "1.0" gives 1 without reading the "x". For "1.10" against "1.9"
// the second fields are "10" and "9", and the longer one wins, where plain text order would put
// "9" first.
int Updater::_compare_version(const QString& local, const QString& remote)
{
    const QString left = local.section(QLatin1Char('-'), 0, 0);
    const QString right = remote.section(QLatin1Char('-'), 0, 0);
    qsizetype left_at = 0;
    qsizetype right_at = 0;
    // Unbounded fields compare as digit strings without leading zeros: longer is larger.
    const auto read_field = [](const QString& text, qsizetype& at) {
        QString digits;
        for (; at < text.size() && text.at(at) != QLatin1Char('.'); ++at) {
            const QChar c = text.at(at);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                throw std::invalid_argument("version field holds a non-digit: " + text.toStdString());
            // Dropping leading zeros turns a field "0" into an empty string, the same as a field
            // that is absent. So "1.2" equals "1.2.0", and "1.02" equals "1.2".
            if (!(digits.isEmpty() && c == QLatin1Char('0')))
                digits += c;
        }
        return digits;
    };
    while (left_at < left.size() || right_at < right.size()) {
        const QString a = read_field(left, left_at);
        const QString b = read_field(right, right_at);
        if (a.size() != b.size())
            return a.size() > b.size() ? 1 : -1;
        // The lengths are equal here, so text order and numeric order agree.
        if (a != b)
            return a > b ? 1 : -1;
        // Steps over the dot. The shorter version's index may run past its end; read_field then
        // gives an empty field, which counts as zero.
        ++left_at;
        ++right_at;
    }
    return 0;
}

int Updater::_machine() const { return utils::machine_id(); }

Updater::CheckResult Updater::check_for_updates()
{
    bool idle = false;
    // Test and set happen in one atomic step, so of two simultaneous calls just one goes on. The
    // other gets the running version with an empty address.
    if (!_checking.compare_exchange_strong(idle, true)) {
        app_log::info("checking");
        return {false, common::UpdateInformation(_current_version(), QString())};
    }
    // Must come after the exchange has succeeded: a refused call that created the guard would
    // clear the flag of the check still running.
    CheckingGuard guard{_checking};
    if (!utils::is_compiled_code())
        return {false, common::UpdateInformation(_current_version(), QString())};
    try {
        return _ask_service();
    } catch (const std::exception& error) {
        app_log::error("error {}", error.what());
    } catch (...) {
        app_log::error("error unknown");
    }
    // A failed check carries no release at all, which tells it apart from the early answers above,
    // which carry the running version.
    return {false, std::nullopt};
}

Updater::CheckResult Updater::_ask_service()
{
    const QUrl address = service_addresses::service_base_url().resolved(
        QUrl(QStringLiteral("/api/version/sync/?device=%1").arg(_machine())));
    app_log::info("check for update url {}", address.toString().toStdString());
    if (!address.isValid() || address.isRelative())
        throw check_error(QStringLiteral("the version service has no absolute address: ") + address.toString());

    // Local to the call, so it belongs to the calling thread. It owns the reply, which is freed
    // with it on return or throw.
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setSslConfiguration(service_addresses::ssl_configuration());
    // A stalled transfer is aborted after 30 seconds. That finishes the reply and so ends the loop
    // below, which has no time limit of its own.
    request.setTransferTimeout(ServiceTimeoutMs);
    QNetworkReply* reply = network.get(request);
    // Turns the asynchronous request into a blocking one while network events are still handled on
    // this thread.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // wait forever.
    if (!reply->isFinished())
        loop.exec();

    // The attribute is missing when no HTTP answer came, for instance after a failed connection.
    // That throws and is logged as an error, while an answer other than 200 just ends the check
    // without a release.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw check_error(reply->errorString());
    app_log::info("check for update status code {}", status.toInt());
    if (status.toInt() != 200)
        return {false, std::nullopt};

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parse_error);
    // Text that does not parse gives a null document, so this test covers both broken JSON and a
    // valid array.
    if (!document.isObject())
        throw check_error(QStringLiteral("the answer is no JSON object: ") + parse_error.errorString());
    const QJsonObject answer = document.object();
    app_log::info("check for update response: {}",
                  QString::fromUtf8(document.toJson(QJsonDocument::Compact)).toStdString());
    // The body has a status of its own besides the HTTP one. It must be the JSON number 200; the
    // string "200" is not accepted.
    const QJsonValue answer_status = answer.value(QLatin1String("status"));
    if (!answer_status.isDouble() || answer_status.toDouble() != 200)
        return {false, std::nullopt};
    // A missing or differently typed field becomes an empty array and throws below. Of several
    // records the first is used.
    const QJsonArray data = answer.value(QLatin1String("data")).toArray();
    if (data.isEmpty() || !data.first().isObject())
        throw check_error(QStringLiteral("the answer has no version record"));
    const QJsonObject record = data.first().toObject();
    const QString remote = required_text(record, "version_name");
    const QString uri = required_text(record, "package_uri");
    const QString md5 = required_text(record, "md5");
    {
        std::lock_guard lock(_remote_version_mutex);
        _remote_version = remote;
    }
    const QString local = _current_version();
    const int order = _compare_version(local, remote);
    app_log::info("remote version {} local version {}  uri {}", remote.toStdString(), local.toStdString(),
                  uri.toStdString());
    // The release is handed back even when it is not newer. Local "1.4" against remote "1.5"
    // compares as -1 and gives true; equal versions give false with the same record.
    return {order < 0, common::UpdateInformation(remote, uri, md5)};
}

namespace updater {

void init_application()
{
    if (utils::is_windows())
        tidy_updater_files(QCoreApplication::applicationDirPath());
}

void tidy_updater_files(const QString& folder)
{
    const QString current = folder + QStringLiteral("/updater.exe");
    const QString old = current + QStringLiteral(".old");
    const bool has_current = QFile::exists(current);
    if (!QFile::exists(old))
        return;
    // QFile::rename does not overwrite an existing file, so the old one can be moved back only
    // when no current one is there.
    const bool done = has_current ? QFile::remove(old) : QFile::rename(old, current);
    if (!done)
        app_log::error("remove updater old file exception {}", old.toStdString());
}

}  // namespace updater

// ---- Download, verification and unpacking ---------------------------------------------------

std::optional<Updater::UpdateResult> Updater::update(const common::UpdateInformation& update_info,
                                                     const ProgressCallback& callback)
{
    if (update_info.uri().isEmpty())
        return UpdateResult{false, QStringLiteral("can not find new package")};
    const QString app_path = _get_app_path();
    // Stays open until install() has returned, because unpacking reads through its descriptor.
    QTemporaryFile package;  // deleted when it goes, on every way out
    if (!package.open()) {
        app_log::error("[Update] download package failed, {}", package.errorString().toStdString());
        app_log::error("update download fail");
        return UpdateResult{false, QStringLiteral("failed to download")};
    }
    bool verified = download_package(update_info.uri(), package, callback);
    if (verified) {
        QCryptographicHash digest(QCryptographicHash::Md5);
        // Writing left the position at the end of the file; without the seek the digest would
        // cover no data.
        verified = package.seek(0) && digest.addData(&package);
        // A release without a checksum ends up empty here and is refused, so an unverifiable
        // package is not installed.
        const QString expected = update_info.checksum().value_or(QString());
        verified = verified && !expected.isEmpty() &&
                   QString::fromLatin1(digest.result().toHex()).compare(expected.trimmed(), Qt::CaseInsensitive) == 0;
    }
    if (!verified) {
        app_log::error("update download fail");
        return UpdateResult{false, QStringLiteral("failed to download")};
    }
    const bool result = install(app_path, package, callback);
    app_log::info("update result {}", result);
    // When install() fails the message is empty; the reason is in the log.
    return UpdateResult{result, QString()};
}

bool Updater::download_package(const QString& url, QFile& f, const ProgressCallback& callback)
{
    try {
        double total = 0;
        package_download::stream(
            QUrl(url), [&](qint64 length) { total = static_cast<double>(length) / 1024 / 1024; },
            [&](const QByteArray& piece) {
                // Flushing each piece brings a full disk to light at once, and puts the bytes
                // where unpacking, which reads the descriptor and not QFile's buffer, can see
                // them.
                if (f.write(piece) != piece.size() || !f.flush())
                    throw std::runtime_error("cannot write the package: " + f.errorString().toStdString());
                const double downloaded = static_cast<double>(f.pos()) / 1024 / 1024;
                // Halved because the download fills the first half of the progress range. With 10
                // of 40 MiB written, 10 * 100 / 40 / 2 is 12.5, which nearbyint rounds to the even
                // 12 in the default rounding mode; the full 40 give 50.
                const int percent = static_cast<int>(std::nearbyint(downloaded * 100 / total / 2));
                if (callback)
                    callback(percent, QStringLiteral("downloaded ") + megabytes(downloaded) + QStringLiteral("M total ") +
                                          megabytes(total) + QStringLiteral("M"));
            });
        return true;
    } catch (const std::exception& error) {
        app_log::error("[Update] download package failed, {}", error.what());
        return false;
    }
}

bool Updater::install(const QString&, QFile&, const ProgressCallback&) { return false; }

void Updater::restart() {}

bool Updater::_unzip(QFile& zip, const QString& destination, const QStringList& allow_prefixs,
                     const ProgressCallback& callback)
{
    return package_unzip::unzip(zip.handle(), destination, allow_prefixs, callback);
}

QString Updater::_extract_package_uri(const QMap<QString, QString>&) { return {}; }

QString Updater::_get_app_path() { return QFileInfo(executable_path()).path(); }

// ---- Platform updaters ----------------------------------------------------------------------

bool MacOSUpdater::install(const QString&, QFile& zip_file, const ProgressCallback& callback)
{
    // The given folder is not used: it is the one holding the executable, deep inside the bundle,
    // while the package is laid over the bundle itself. The empty prefix list lets every entry
    // through.
    if (!_unzip(zip_file, _get_target(), {}, callback)) {
        app_log::error("fail to unzip");
        return false;
    }
    app_log::info("install success");
    return true;
}

void MacOSUpdater::restart()
{
    const QString bundle = _get_excutalbe();
    // With -n, open starts a new instance even though this one is still running; without it, it
    // would just bring this one to the front.
    const QStringList arguments{QStringLiteral("-n"), QStringLiteral("-a"), bundle};
    app_log::info("restart command open {}", arguments.join(QLatin1Char(' ')).toStdString());
    // The new instance must not meet this one's guard; this one then ends by the normal quit
    // (never by killing processes by name, which would end any program called the same).
    release_instance_guard();
    if (!start_process(QStringLiteral("open"), arguments)) {
        app_log::error("restart failed to start open {}", bundle.toStdString());
        // No new instance: this one goes on, guarded again, or ends when another took over.
        if (!reclaim_instance_guard()) {
            app_log::error("restart: another instance holds the guard now, this one ends");
            QCoreApplication::quit();
        }
        // Leaves before the quit below, so a failed start does not close the program while it
        // still holds the guard.
        return;
    }
    QCoreApplication::quit();
}

QString MacOSUpdater::_extract_package_uri(const QMap<QString, QString>& config)
{
    return config.value(QStringLiteral("mac_package_uri"));
}

QString MacOSUpdater::_get_target() const
{
    // <folder>/<Name>.app/Contents/MacOS/<executable> gives <folder>/<Name>.app
    const QString macos_folder = QFileInfo(executable_path()).path();
    // Each path() call drops one component: the inner one gives the Contents folder, the outer one
    // the bundle.
    return QFileInfo(QFileInfo(macos_folder).path()).path();
}

QString MacOSUpdater::_get_excutalbe() const { return _get_target(); }

// Any machine name other than "arm64" is reported as x86.
int MacOSUpdater::_machine() const
{
    return utils::system_facts().machine == QLatin1String("arm64") ? common::Machine::MacOSArm
                                                                   : common::Machine::MacOSx86;
}

// No result, as opposed to a failed one; UpdateThread turns it into completed(false) with an empty
// message.
std::optional<Updater::UpdateResult> WindowsUpdater::update(const common::UpdateInformation&, const ProgressCallback&)
{
    return std::nullopt;
}

bool WindowsUpdater::install(const QString&, QFile&, const ProgressCallback&) { return false; }

void WindowsUpdater::restart() {}

QString WindowsUpdater::_extract_package_uri(const QMap<QString, QString>& config)
{
    return config.value(QStringLiteral("win_package_uri"));
}

int WindowsUpdater::_machine() const { return common::Machine::Windows; }

// update() is inherited, so this is reached after the package has been downloaded and verified.
// The false makes the attempt end as failed.
bool LinuxUpdater::install(const QString&, QFile&, const ProgressCallback&)
{
    std::puts("installing an update is not implemented on this system yet");
    // Without the flush the line could sit in the buffer when output goes to a pipe or file.
    std::fflush(stdout);
    return false;
}

int LinuxUpdater::_machine() const { return common::Machine::Windows; }
