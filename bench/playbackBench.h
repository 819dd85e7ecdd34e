// What the playback benches share: silent BWF recorders written by hand, mpv lanes without a sound
// device, and an import through the bridge that waits for its files.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/sync_sdk_wrapper.h"
#include "mpv/mpv_video_widget.h"
#include "mpv/mpvwidget.h"
#include "player/player.h"

namespace playback_bench {

// value as `bytes` little-endian bytes.
inline std::string le(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

inline std::string chunk(const char* id, const std::string& body)
{
    return std::string(id, 4) + le(body.size(), 4) + body + (body.size() % 2 ? std::string(1, '\0') : std::string());
}

// A silent BWF of `frames` sample frames whose bext time reference is `time_reference` samples.
inline void write_bwf(const std::filesystem::path& file, std::uint32_t rate, std::uint16_t channels,
                      std::uint16_t bits, std::uint64_t frames, std::uint64_t time_reference)
{
    const std::uint32_t align = channels * (bits / 8u);
    std::string bext(602, '\0');
    bext.replace(0, 17, "sSPEED=025.000-ND");
    bext.replace(338, 8, le(time_reference, 8));
    std::string chunks = chunk("bext", bext);
    chunks += chunk("fmt ", le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) +
                                le(bits, 2));
    chunks += chunk("data", std::string(frames * align, '\0'));
    std::ofstream(file, std::ios::binary) << "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

inline void set_ao_null(Player* player)
{
    if (player->enable_video())
        static_cast<MpvVideoWidget*>(player->player())->set_property(QStringLiteral("ao"), QStringLiteral("null"));
    else
        static_cast<MpvWidget*>(player->player())->set_property(QStringLiteral("ao"), QStringLiteral("null"));
}

// Imports through the bridge and waits for its files to change, `timeout_ms` at most.
inline bool import(const QStringList& paths, qint64 timeout_ms)
{
    QObject context;
    bool changed = false;
    QObject::connect(sdk(), &SyncSdkWrapper::files_changed, &context, [&] { changed = true; });
    sdk()->import_files(paths);
    QElapsedTimer clock;
    clock.start();
    while (!changed && clock.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return changed;
}

}  // namespace playback_bench
