// Formatting of sizes and times for the interface, and parsing of a typed timecode.
#include "utils.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <limits>

namespace utils {

namespace {

// Fixed-point text of the exact binary value, rounded half to even, free of the C locale.
QString fixed(double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// The multiple of 0.001 nearest to the exact value, ties to even (as Python's round(x, 3)).
double round3(double value)
{
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::fixed, 3);
    double rounded = 0;
    std::from_chars(buffer, written.ptr, rounded);
    return rounded;
}

// Nearest integer, ties to even.
double round_even(double value) { return std::nearbyint(value); }

QString two_digits(long long value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Floor division and a remainder with the divisor's sign.
long long floor_div(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
long long floor_mod(long long a, long long b) { return a - floor_div(a, b) * b; }

// Decimal integer text with optional surrounding white space and one leading sign.
std::optional<long long> parse_field(const QString& field)
{
    const QString text = field.trimmed();
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == QLatin1Char('+') || text[index] == QLatin1Char('-'))) {
        negative = text[index] == QLatin1Char('-');
        ++index;
    }
    if (index == text.size())
        return std::nullopt;
    long long value = 0;
    for (; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value > (std::numeric_limits<long long>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

}  // namespace

QString formatted_file_size(double size_bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    double value = size_bytes;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    return fixed(value, 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString formatted_timecode(double duration_seconds, double frames_per_second)
{
    const long long fps = (long long)round_even(frames_per_second);
    // The sign is decided before rounding, so a tiny negative duration keeps it.
    const QString sign = duration_seconds < 0 ? QStringLiteral("-") : QString();
    const double duration = round3(std::fabs(duration_seconds));
    long long total_seconds = (long long)duration;
    long long frames = (long long)round_even((duration - double(total_seconds)) * double(fps));
    if (frames == fps && fps != 0) {
        frames = 0;
        ++total_seconds;
    }
    const long long hours = total_seconds / 3600;
    const long long minutes = (total_seconds % 3600) / 60;
    const long long seconds = total_seconds % 60;
    const int frame_digits = frames_per_second < 100 ? 2 : 3;
    return sign + two_digits(hours) + QLatin1Char(':') + two_digits(minutes) + QLatin1Char(':') +
           two_digits(seconds) + QLatin1Char(':') +
           QStringLiteral("%1").arg(frames, frame_digits, 10, QLatin1Char('0'));
}

QString formatted_player_duration(double duration_seconds)
{
    const long long whole = (long long)std::trunc(duration_seconds);
    const long long hours = floor_div(whole, 3600);
    const long long minutes = floor_div(floor_mod(whole, 3600), 60);
    const long long seconds = floor_mod(whole, 60);
    const QString tail = two_digits(minutes) + QLatin1Char(':') + two_digits(seconds);
    return hours > 0 ? two_digits(hours) + QLatin1Char(':') + tail : tail;
}

QString convert_utc_to_local(const QString& utc_datetime_str, const QString& format)
{
    // Qt 6.4 reads any separator between year, month and day; ISO 8601 writes "-".
    const bool iso_date = utc_datetime_str.size() >= 10 && utc_datetime_str[4] == QLatin1Char('-') &&
                          utc_datetime_str[7] == QLatin1Char('-');
    const QDateTime parsed = QDateTime::fromString(utc_datetime_str, Qt::ISODate);
    if (!iso_date || !parsed.isValid())
        return utc_datetime_str;
    return parsed.toTimeZone(QTimeZone::systemTimeZone()).toString(format);
}

std::optional<double> timecode_to_seconds(const QString& timecode, double fps)
{
    QString text = timecode.trimmed();
    double sign = 1;
    if (text.startsWith(QLatin1Char('-'))) {
        sign = -1;
        text.remove(0, 1);
    }
    const QStringList fields = text.split(QLatin1Char(':'));
    if (fields.size() != 4)
        return std::nullopt;
    long long values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const auto value = parse_field(fields[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    const auto [hours, minutes, seconds, frames] = values;
    if (!(minutes < 60 && seconds < 60 && double(frames) < round_even(fps)))
        return std::nullopt;
    if (fps == 0 || !std::isfinite(fps))
        return std::nullopt;
    // Whole seconds add up exactly before the frames' fraction joins them.
    long long whole = 0;
    if (__builtin_mul_overflow(hours, 3600LL, &whole) ||
        __builtin_add_overflow(whole, minutes * 60 + seconds, &whole))
        return std::nullopt;
    return sign * (double(whole) + double(frames) / fps);
}

}  // namespace utils
