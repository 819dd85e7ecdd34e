// LTC import against libltc on long recordings: a 48 kHz WAV of LTC (mono 16-bit, and 8
// channels 24-bit with the LTC on channel 8) imported with SyncSDK::importFile in a warm engine
// (one import done before timing, LTC reading on), against libltc's decoder reading the whole
// file from disk in the same program. The import reads only the opening minute of audio, so it
// should take no longer than libltc's pass over all of it. Best of three runs each.
//
// Usage: ltcImport_bench [seconds=600]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SyncSDK.h"
#include "common/appPaths.h"
#include "ltc/ltcSignal.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr double kRate = 48000;
constexpr double kFps = 25;

template <class F>
double bestSeconds(F&& run) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

uint32_t le(const std::vector<char>& bytes, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// One channel (0-based) of a 16- or 24-bit PCM WAV file, read from disk in one piece, as float
// samples.
std::vector<float> readChannel(const fs::path& file, int channel) {
    std::vector<char> bytes(fs::file_size(file));
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    int channels = 1;
    int bits = 16;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t size = le(bytes, at + 4, 4);
        const size_t body = at + 8;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            channels = static_cast<int>(le(bytes, body + 2, 2));
            bits = static_cast<int>(le(bytes, body + 14, 2));
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const size_t width = static_cast<size_t>(bits / 8);
            const size_t frame = width * static_cast<size_t>(channels);
            const size_t count = std::min(size, bytes.size() - body) / frame;
            std::vector<float> out(count);
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + body) +
                            static_cast<size_t>(channel) * width;
            for (size_t i = 0; i < count; ++i, p += frame) {
                const int32_t v = bits == 24 ? static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) |
                                                                    (uint32_t{p[2]} << 24)) / 256
                                             : static_cast<int16_t>(p[0] | (p[1] << 8));
                out[i] = static_cast<float>(v) / (bits == 24 ? 8388608.0f : 32768.0f);
            }
            return out;
        }
        at = body + size + (size & 1);
    }
    return {};
}

void compare(SyncSDK& sdk, const std::string& name, const fs::path& file, int channel) {
    std::string label;
    const double import = bestSeconds([&] {
        const auto record = sdk.importFile(file.string());
        label = record ? record->timeCode.audioTC : "(no record)";
        sdk.removeFile(file.string());
    });
    size_t frames = 0;
    const double libltc = bestSeconds([&] {
        const auto samples = readChannel(file, channel);
        frames = ltc_signal::libltcDecode<float>({samples.data(), samples.size()}, kRate, kFps).size();
    });
    std::printf("%-22s import %7.3f s (LTC %s)   libltc %7.3f s (%zu frames)   ratio %.2f\n", name.c_str(), import,
                label.c_str(), libltc, frames, import / libltc);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string());

    ltc_signal::Spec spec;
    spec.sampleRate = kRate;
    spec.fps = kFps;
    spec.frameCount = static_cast<int>(seconds * kFps);
    const fs::path mono = dir / "mono.wav";
    ltc_signal::writeWav(mono, {ltc_signal::toInt16(ltc_signal::make(spec).samples)}, static_cast<int>(kRate));
    const fs::path eight = dir / "eight.wav";
    const std::string tone = "sine=f=1000:r=48000:d=" + std::to_string(seconds);
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", mono.string(), "-f", "lavfi", "-i",
                               tone, "-filter_complex",
                               "[1:a]asplit=7[a0][a1][a2][a3][a4][a5][a6];"
                               "[a0][a1][a2][a3][a4][a5][a6][0:a]amerge=inputs=8",
                               "-c:a", "pcm_s24le", eight.string()});
    const fs::path warm = dir / "warm.wav";
    fs::copy_file(mono, warm);

    SyncSDK sdk;
    SyncSetting setting = sdk.setting();
    setting.autoReadAudioTC = true;
    sdk.setSetting(setting);
    sdk.importFile(warm.string());  // libraries loaded, log open, ExifTool started

    std::printf("%.0f s of LTC at %.0f fps, %.0f Hz, best of %d runs (ratio: import / libltc, goal <= 1)\n", seconds,
                kFps, kRate, kRuns);
    compare(sdk, "mono 16-bit", mono, 0);
    compare(sdk, "8 ch 24-bit, LTC on 8", eight, 7);
    return 0;
}
