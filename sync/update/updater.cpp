#include "update/updater.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

#include <stdexcept>

#include "app_log.h"
#include "config.h"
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

QString required_text(const QJsonObject& record, const char* key)
{
    const QJsonValue value = record.value(QLatin1String(key));
    if (!value.isString())
        throw check_error(QStringLiteral("version record without text field ") + QLatin1String(key));
    return value.toString();
}

}  // namespace

Updater* Updater::instance()
{
    static Updater* updater = new Updater;  // lives as long as the process
    return updater;
}

QString Updater::_current_version() const { return QString::fromUtf8(config::VERSION); }

QString Updater::current_version_display() const
{
    QString shown = extract_major_minor(_current_version());
    const QString stage = QString::fromUtf8(config::STAGE);
    if (!stage.isEmpty())
        shown += QLatin1Char('-') + stage;
    return QStringLiteral("V ") + shown;
}

QString Updater::extract_major_minor(const QString& version)
{
    const QStringList pieces = version.split(QLatin1Char('-'));
    QString result = pieces.first().split(QLatin1Char('.')).mid(0, 2).join(QLatin1Char('.'));
    if (pieces.size() > 1)
        result += QLatin1Char('-') + pieces.at(1);
    return result;
}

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
        if (a != b)
            return a > b ? 1 : -1;
        ++left_at;
        ++right_at;
    }
    return 0;
}

int Updater::_machine() const { return utils::machine_id(); }

Updater::CheckResult Updater::check_for_updates()
{
    bool idle = false;
    if (!_checking.compare_exchange_strong(idle, true)) {
        app_log::info("checking");
        return {false, common::UpdateInformation(_current_version(), QString())};
    }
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
    return {false, std::nullopt};
}

Updater::CheckResult Updater::_ask_service()
{
    const QUrl address = service_addresses::service_base_url().resolved(
        QUrl(QStringLiteral("/api/version/sync/?device=%1").arg(_machine())));
    app_log::info("check for update url {}", address.toString().toStdString());
    if (!address.isValid() || address.isRelative())
        throw check_error(QStringLiteral("the version service has no absolute address: ") + address.toString());

    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setSslConfiguration(service_addresses::ssl_configuration());
    request.setTransferTimeout(ServiceTimeoutMs);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw check_error(reply->errorString());
    app_log::info("check for update status code {}", status.toInt());
    if (status.toInt() != 200)
        return {false, std::nullopt};

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parse_error);
    if (!document.isObject())
        throw check_error(QStringLiteral("the answer is no JSON object: ") + parse_error.errorString());
    const QJsonObject answer = document.object();
    app_log::info("check for update response: {}",
                  QString::fromUtf8(document.toJson(QJsonDocument::Compact)).toStdString());
    const QJsonValue answer_status = answer.value(QLatin1String("status"));
    if (!answer_status.isDouble() || answer_status.toDouble() != 200)
        return {false, std::nullopt};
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
    const bool done = has_current ? QFile::remove(old) : QFile::rename(old, current);
    if (!done)
        app_log::error("remove updater old file exception {}", old.toStdString());
}

}  // namespace updater
