/*
 * Turns audio track lists and the user's track options into the text of an mpv filter graph.
 * classify_audio_tracks() sorts tracks into playable and unavailable ones, and its playable ids
 * have the form the graph functions take as their filter. make_audio_filter() weighs mute and solo
 * first, then has make_lavfi_complex() write the text, either from the real options or from a copy
 * without mute and solo. Track numbers count from 1, so number n belongs to entry n - 1 of the
 * file's option list.
 */
#include "player/audio_filters.h"

#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include "common/track_options.h"

namespace {

// The number of an audio track: its own value when that reads as a whole number above 0,
// else its position in the list.
int track_number(const QVariant& value, int ordinal)
{
    // A real number is cut towards zero: 2.9 gives 2. Text must be a whole number, so " 2 " gives
    // 2 while "2.5" falls back to the ordinal, as do 0, negative numbers and an invalid value.
    bool ok = false;
    qlonglong number = 0;
    if (value.metaType().id() == QMetaType::QString) {
        number = value.toString().trimmed().toLongLong(&ok);
    } else if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        const double real = value.toDouble();
        ok = std::isfinite(real);
        number = ok ? static_cast<qlonglong>(std::trunc(real)) : 0;
    } else if (value.isValid()) {
        number = value.toLongLong(&ok);
    }
    return ok && number > 0 ? static_cast<int>(number) : ordinal;
}

void add_track(AudioTrackClasses& classes, int number, const QString& codec_value, int channels)
{
    // A name of blanks only counts as missing, which makes the track unavailable.
    const QString codec = codec_value.trimmed();
    if (!codec.isEmpty()) {
        classes.playable_ids.append(number);
    } else {
        classes.unavailable_tracks.append({number, codec, channels});
    }
}

bool is_allowed(const std::optional<QList<int>>& playable, int number)
{
    // An absent list admits every number, an empty list admits none.
    return !playable || playable->contains(number);
}

QString gain_term(const AudioTrackOption& option, int channel, bool silenced)
{
    // A negative gain is written as silence. The channel keeps its term with factor 0 instead of
    // dropping out of the sum.
    const double gain = option.channel_volumes[channel];
    if (silenced || gain < 0) {
        return QStringLiteral("0*c%1").arg(channel);
    }
    // A gain of 1 becomes "1*c0" when its channel is in whole_gains, else "1.0*c0".
    const QString value = option.whole_gains.contains(channel) ? QString::number(static_cast<qlonglong>(gain))
                                                               : real_text(gain);
    return QStringLiteral("%1*c%2").arg(value).arg(channel);
}

}  // namespace

QString real_text(double value)
{
    if (!std::isfinite(value)) {
        return std::isnan(value) ? QStringLiteral("nan") : (value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
    }
    // Shortest round-trip digits and their decimal exponent, then laid out as Python writes a float.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    // atoi reads the signed exponent after the 'e': "1.225e+01" gives 1.
    const int exponent = std::atoi(text.c_str() + e + 1);
    const bool negative = mantissa[0] == '-';
    if (negative) {
        mantissa.erase(0, 1);
    }
    // The mantissa without its point. "1.225e+01" leaves the digits "1225", and the exponent alone
    // now says where the point goes.
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    std::string out;
    // Exponent form with at least two exponent digits: 1.5e-5 gives "1.5e-05" and 1e16 gives
    // "1e+16".
    if (exponent < -4 || exponent >= 16) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        char exp[8];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    } else if (exponent < 0) {
        // The exponent counts the zeros after the point: 0.05 has exponent -2, so one zero goes
        // before the digit 5.
        out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        // Digits before the point. 1500 has digits "15" and whole 4, so it is padded to "1500.0";
        // 12.25 has digits "1225" and whole 2, so it is split into "12.25".
        const size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out = digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return QString::fromStdString((negative ? "-" : "") + out);
}

AudioTrackClasses classify_audio_tracks(const std::vector<AudioTrack>& track_list)
{
    AudioTrackClasses classes;
    int ordinal = 0;
    for (const AudioTrack& track : track_list) {
        ++ordinal;
        add_track(classes, track_number(QVariant(static_cast<int>(track.trackNumber)), ordinal),
                  QString::fromStdString(track.codecName), track.channelCount);
    }
    return classes;
}

AudioTrackClasses classify_audio_tracks(const QVariantList& track_list)
{
    AudioTrackClasses classes;
    int ordinal = 0;
    for (const QVariant& element : track_list) {
        // Counted before the type check, so skipped entries use up a number too.
        ++ordinal;
        const QVariantMap entry = element.toMap();
        if (entry.value(QStringLiteral("type")).toString() != QLatin1String("audio")) {
            continue;
        }
        int channels = entry.value(QStringLiteral("demux-channel-count")).toInt();
        // A missing or zero demuxer count falls back to the other field; when both are missing, 0
        // stays.
        if (channels == 0) {
            channels = entry.value(QStringLiteral("audio-channels")).toInt();
        }
        add_track(classes, track_number(entry.value(QStringLiteral("id")), ordinal),
                  entry.value(QStringLiteral("codec")).toString(), channels);
    }
    return classes;
}

QString make_lavfi_complex(const QString& filepath, const TrackOptions* track_options,
                           const std::optional<QList<int>>& playable_audio_track_ids)
{
    if (filepath.isEmpty() || track_options == nullptr) {
        return {};
    }
    const TrackOptions::AudioTracks& audio_track_options = track_options->audio_tracks();
    const auto found = audio_track_options.find(filepath);
    if (found == audio_track_options.end() || found->second.isEmpty()) {
        return {};
    }
    const QList<AudioTrackOption>& options = found->second;

    // Solo reaches across files: one soloed track in any file silences each file that has none.
    std::set<QString> solo_files;
    for (const auto& [path, entries] : audio_track_options) {
        for (const AudioTrackOption& entry : entries) {
            if (entry.solo) {
                solo_files.insert(path);
                break;
            }
        }
    }
    const bool force_mute = !solo_files.empty() && solo_files.count(filepath) == 0;

    // Candidates come from the option list, so a playable id beyond its end is ignored.
    QList<int> playable;
    for (int n = 1; n <= options.size(); ++n) {
        if (is_allowed(playable_audio_track_ids, n)) {
            playable.append(n);
        }
    }
    if (playable.isEmpty()) {
        return {};
    }
    // Silence still needs a graph that feeds [ao], so the first playable track is connected with
    // factor 0 on both sides.
    if (force_mute) {
        return QStringLiteral("[aid%1]pan=stereo|c0=0*c0|c1=0*c0[ao];").arg(playable.first());
    }

    QStringList aid_pans;
    QStringList output_labels;
    for (int number : playable) {
        const AudioTrackOption& entry = options[number - 1];
        // While a solo is set anywhere, the solo flag alone decides here; mute counts only without
        // one.
        const bool silenced = !solo_files.empty() ? !entry.solo : entry.mute;
        QStringList terms;
        for (int channel = 0; channel < entry.channel_volumes.size(); ++channel) {
            terms.append(gain_term(entry, channel, silenced));
        }
        // An entry without channel volumes still needs a valid expression, so it reads channel 0
        // with factor 0.
        const QString sum = terms.isEmpty() ? QStringLiteral("0*c0") : terms.join(QLatin1Char('+'));
        // Both output sides get the same sum. Gains 1.0 and 0.5 give
        // "pan=stereo|c0=1.0*c0+0.5*c1|c1=1.0*c0+0.5*c1".
        const QString pan = QStringLiteral("pan=stereo|c0=%1|c1=%1").arg(sum);
        // A single track feeds [ao] directly, without amix.
        if (playable.size() == 1) {
            return QStringLiteral("[aid%1]%2[ao];").arg(number).arg(pan);
        }
        const QString label = QStringLiteral("a%1").arg(number);
        aid_pans.append(QStringLiteral("[aid%1]%2[%3];").arg(number).arg(pan, label));
        output_labels.append(QStringLiteral("[%1]").arg(label));
    }
    // Tracks 1 and 2 end as "[aid1]...[a1]; [aid2]...[a2];[a1] [a2] amix=inputs=2[ao];".
    return aid_pans.join(QLatin1Char(' ')) + output_labels.join(QLatin1Char(' ')) +
           QStringLiteral(" amix=inputs=%1[ao];").arg(output_labels.size());
}

std::pair<QString, bool> make_audio_filter(const QString& filepath, const TrackOptions* track_options,
                                           const std::optional<QList<int>>& playable_audio_track_ids)
{
    QList<AudioTrackOption> options;
    bool has_solo = false;
    if (track_options != nullptr) {
        // The whole map is walked, because a solo in another file also mutes the tracks of this
        // one.
        for (const auto& [path, entries] : track_options->audio_tracks()) {
            if (path == filepath) {
                options = entries;
            }
            for (const AudioTrackOption& entry : entries) {
                has_solo = has_solo || entry.solo;
            }
        }
    }
    QList<bool> muted;
    for (int n = 1; n <= options.size(); ++n) {
        if (is_allowed(playable_audio_track_ids, n)) {
            const AudioTrackOption& entry = options[n - 1];
            muted.append(entry.mute || (has_solo && !entry.solo));
        }
    }
    // With no playable entry the list is empty and the output does not count as muted.
    const bool output_muted = !muted.isEmpty() && !muted.contains(false);
    // Taken when the playable tracks are all muted or all audible. Two muted tracks thus give the
    // same graph as two audible ones, and only the flag differs.
    if (!muted.isEmpty() && (output_muted || !muted.contains(true))) {
        // Whole-file silence stays out of the graph: the same text as when all is audible.
        TrackOptions neutral;
        QList<AudioTrackOption> entries = options;
        for (AudioTrackOption& entry : entries) {
            entry.mute = false;
            entry.solo = false;
        }
        // Only this file goes into the copy, so a solo elsewhere cannot force silence into the
        // graph.
        neutral.audio_tracks().emplace(filepath, entries);
        return {make_lavfi_complex(filepath, &neutral, playable_audio_track_ids), output_muted};
    }
    // Reached with a mix of muted and audible tracks, where the graph itself must silence some, or
    // with no playable entry; the flag is false in both cases.
    return {make_lavfi_complex(filepath, track_options, playable_audio_track_ids), output_muted};
}
