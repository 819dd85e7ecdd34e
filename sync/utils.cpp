#include "utils.h"

#include "app_log.h"
#include "common/enums.h"
#include "config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringDecoder>

#include <atomic>

#include <execinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace utils {

namespace {

// Style sheets already read, by the path exactly as read_style_sheet builds it.
QHash<QString, QString>& style_sheet_cache()
{
    static QHash<QString, QString> cache;
    return cache;
}

QString& system_name_override()
{
    static QString name;
    return name;
}

QString executable_folder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path();
}

}  // namespace

// ---- Platform and environment --------------------------------------------------------------

SystemFacts system_facts()
{
    SystemFacts facts;
    struct utsname name {};
    if (uname(&name) == 0) {
        facts.system = QString::fromLocal8Bit(name.sysname);
        facts.machine = QString::fromLocal8Bit(name.machine);
        facts.version = QString::fromLocal8Bit(name.version);
    }
    if (!system_name_override().isEmpty())
        facts.system = system_name_override();
    // The macOS product version exists only on macOS; this build never runs there.
    return facts;
}

void override_system_name(const QString& name) { system_name_override() = name; }

bool is_macos() { return system_facts().system == QLatin1String("Darwin"); }
bool is_windows() { return system_facts().system == QLatin1String("Windows"); }
bool is_linux() { return system_facts().system == QLatin1String("Linux"); }
namespace {
std::atomic<int> compiled_code_override{-1};  // -1: the build's own; read on check threads too
}  // namespace

bool is_compiled_code()
{
    const int forced = compiled_code_override.load();
    return forced < 0 ? config::COMPILED_CODE : forced == 1;
}

void override_compiled_code(std::optional<bool> compiled)
{
    compiled_code_override.store(compiled ? int(*compiled) : -1);
}

QString get_default_save_target()
{
    if (is_windows())
        return QDir::homePath() + QDir::separator() + QStringLiteral("Desktop");
    if (is_macos())
        return QDir::homePath() + QStringLiteral("/Downloads");
    return QString();
}

QString application_data_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

int machine_id_for(const SystemFacts& facts)
{
    if (facts.system == QLatin1String("Darwin"))
        return facts.machine == QLatin1String("arm64") ? common::Machine::MacOSArm : common::Machine::MacOSx86;
    // The service knows only these three numbers: every other system, Linux included, is 6.
    return common::Machine::Windows;
}

int machine_id() { return machine_id_for(system_facts()); }

QString user_agent_for(const SystemFacts& facts)
{
    QString agent = QStringLiteral("Velmora TC Sync/") + QString::fromUtf8(config::MAJOR_VERSION);
    if (facts.system == QLatin1String("Windows"))
        return agent + QStringLiteral(" (Windows NT ") + facts.version + QStringLiteral("; ") +
               facts.machine + QStringLiteral(")");
    if (facts.system == QLatin1String("Darwin"))
        return agent + QStringLiteral(" (Macintosh; Intel Mac OS X ") +
               QString(facts.macos_version).replace(QLatin1Char('.'), QLatin1Char('_')) +
               QStringLiteral(")");
    if (facts.system == QLatin1String("Linux"))
        return agent + QStringLiteral(" (X11; Linux; ") + facts.machine + QStringLiteral(")");
    return agent + QStringLiteral(" (") + facts.system + QStringLiteral("; ") + facts.machine +
           QStringLiteral(")");
}

QString user_agent() { return user_agent_for(system_facts()); }

QString mac_address()
{
    quint64 node = 0;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QStringList parts = interface.hardwareAddress().split(QLatin1Char(':'));
        if (parts.size() != 6)
            continue;
        quint64 value = 0;
        bool all_ok = true;
        for (const QString& part : parts) {
            bool ok = false;
            value = (value << 8) | part.toUInt(&ok, 16);
            all_ok = all_ok && ok;
        }
        if (all_ok && value != 0) {
            node = value;
            break;
        }
    }
    // Without a hardware address: a random one with the multicast bit set, as RFC 4122 asks.
    if (node == 0)
        node = (QRandomGenerator::global()->generate64() & 0xffffffffffffULL) | (1ULL << 40);
    QStringList pairs;
    for (int shift = 40; shift >= 0; shift -= 8)
        pairs << QStringLiteral("%1").arg((node >> shift) & 0xff, 2, 16, QLatin1Char('0'));
    return pairs.join(QLatin1Char(':'));
}

// ---- Small checks ------------------------------------------------------------------------------

void report_failure(const char* what)
{
    std::fprintf(stderr, "Failure in a guarded call: %s\nCall trace:\n", what);
    std::fflush(stderr);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

// ---- Style sheets --------------------------------------------------------------------------

QString read_style_sheet(const QString& file_name)
{
    // The sheets are copied beside the executable at build time; the working folder never
    // counts. A packaged macOS bundle keeps them in Contents/Resources.
    const QString relative = is_compiled_code() && is_macos()
                                 ? QStringLiteral("../Resources/qss/")
                                 : QStringLiteral("resource/qss/");
    const QString path = executable_folder() + QLatin1Char('/') + relative + file_name;
    try {
        return get_style_sheet(path);
    } catch (const StyleSheetError&) {
        // A damaged sheet costs the widget its look, never the program: it is built without it.
        app_log::error("style sheet {} is not valid UTF-8; the widget is built without it", path.toStdString());
        return QString();
    }
}

QString get_style_sheet(const QString& file)
{
    auto& cache = style_sheet_cache();
    if (const auto found = cache.constFind(file); found != cache.constEnd())
        return found.value();
    // A sheet that cannot be opened reads as no bytes (reading a closed file would warn).
    QFile sheet(file);
    const QByteArray bytes = sheet.open(QIODevice::ReadOnly) ? sheet.readAll() : QByteArray();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw StyleSheetError("Style sheet is not valid UTF-8: " + file.toStdString());
    cache.insert(file, text);
    return text;
}

// ---- Native Select All menu item -------------------------------------------------------------

std::optional<MenuItemToken> install_macos_select_all_menu_item(const QString& edit_menu_title)
{
    (void)edit_menu_title;
    // The AppKit menu exists only on macOS, which this build does not target.
    return std::nullopt;
}

void remove_macos_menu_item(const std::optional<MenuItemToken>& menu_item_token)
{
    // Only macOS hands out tokens; there is nothing to take out elsewhere.
    (void)menu_item_token;
}

}  // namespace utils
