// LTC decoding throughput on one core, ours against libltc's decoder on the same buffers.
//
// For every signal (clean LTC at several rates, and degraded copies: -30 dBFS, white noise 20 dB
// below the LTC, inverted polarity, a long silence before the LTC) it prints the samples decoded
// per second by each decoder (best of several runs) and the decode rate: the fraction of the
// encoded frames that came out with exactly the encoded bits. "channel" is the probe's
// per-channel decode (first frame, rate and offset) on the same buffer.
//
// Usage: ltcDecoder_bench [seconds of LTC per signal, default 60]

#include "MediaFileDecoder/ffmpeg/ltcDecoder.h"
#include "ltc/ltcSignal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

struct Case {
    std::string name;
    ltc_signal::Spec spec;
};

struct Measure {
    double samplesPerSecond = 0;
    double decodeRate = 0;
};

constexpr int kRuns = 5;

template <class F>
double bestSeconds(F&& run) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

struct Decoded {
    std::uint64_t data;
    long long start;
};

// A frame counts when its bits equal the encoded frame that starts nearest to where it was found
// (frame contents can repeat, so matching by value alone would not do).
double decodeRate(const std::vector<Decoded>& decoded, const ltc_signal::Signal& signal) {
    const auto& starts = signal.frameStarts;
    const double frameLength = starts.size() > 1 ? static_cast<double>(starts[1] - starts[0]) : 1;
    std::vector<bool> correct(starts.size(), false);
    for (const Decoded& d : decoded) {
        auto it = std::lower_bound(starts.begin(), starts.end(), static_cast<std::size_t>(std::max(0LL, d.start)));
        std::size_t k = static_cast<std::size_t>(it - starts.begin());
        if (k == starts.size() || (k > 0 && d.start - static_cast<long long>(starts[k - 1]) <
                                                 static_cast<long long>(starts[k]) - d.start))
            k = k == 0 ? 0 : k - 1;
        if (std::abs(static_cast<double>(d.start) - static_cast<double>(starts[k])) < frameLength / 2 &&
            d.data == signal.frames[k])
            correct[k] = true;
    }
    return static_cast<double>(std::count(correct.begin(), correct.end(), true)) /
           static_cast<double>(starts.size());
}

template <class T>
void measure(const Case& c, std::span<const T> samples, const ltc_signal::Signal& signal, const char* type) {
    const int rate = static_cast<int>(c.spec.sampleRate);
    const auto fps = static_cast<float>(c.spec.fps);
    const double n = static_cast<double>(samples.size());
    volatile std::size_t sink = 0;

    std::vector<Decoded> ours, theirs;
    const double oursTime = bestSeconds([&] {
        const auto frames = sync_ltc::decodeLtcFrames(samples, rate, fps);
        sink = sink + frames.size();
        ours.clear();
        for (const auto& f : frames) ours.push_back({f.data, static_cast<long long>(f.startSample)});
    });
    const double theirTime = bestSeconds([&] {
        const auto frames = ltc_signal::libltcDecode(samples, c.spec.sampleRate, c.spec.fps);
        sink = sink + frames.size();
        theirs.clear();
        for (const auto& f : frames) theirs.push_back({f.data, f.startSample});
    });
    // The probe guesses the slicer rate from the picture rate; here the LTC rate stands for it.
    bool channelOk = false;
    const double channelTime = bestSeconds([&] {
        const auto r = sync_ltc::decodeLtcChannel(samples, rate, fps);
        channelOk = r.status == sync_ltc::ChannelStatus::Decoded;
        sink = sink + r.tc.size();
    });

    const double oursRate = n / oursTime, theirRate = n / theirTime;
    std::printf("%-28s %-5s %9.1f %9.1f %7.2fx %9.1f %-3s %8.4f %8.4f\n", c.name.c_str(), type,
                oursRate / 1e6, theirRate / 1e6, oursRate / theirRate, n / channelTime / 1e6,
                channelOk ? "ok" : "--", decodeRate(ours, signal), decodeRate(theirs, signal));
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    auto spec = [seconds](double fps, double sampleRate) {
        ltc_signal::Spec s;
        s.fps = fps;
        s.sampleRate = sampleRate;
        s.frameCount = static_cast<int>(seconds * fps);
        s.userBits = 0x12345678;
        return s;
    };
    std::vector<Case> cases;
    cases.push_back({"25 fps 48 kHz", spec(25, 48000)});
    cases.push_back({"23.976 fps 44.1 kHz", spec(23.976, 44100)});
    cases.push_back({"24 fps 48 kHz", spec(24, 48000)});
    cases.push_back({"29.97 DF 48 kHz", spec(29.97, 48000)});
    cases.push_back({"30 fps 96 kHz", spec(30, 96000)});
    cases.push_back({"50 fps 48 kHz", spec(50, 48000)});
    cases.push_back({"59.94 fps 96 kHz", spec(59.94, 96000)});
    {
        Case c{"25 fps -30 dBFS", spec(25, 48000)};
        c.spec.peakDbfs = -30;
        cases.push_back(c);
    }
    {
        Case c{"25 fps noise -20 dB", spec(25, 48000)};
        c.spec.peakDbfs = -10;
        c.spec.noiseDbBelow = 20;
        cases.push_back(c);
    }
    {
        Case c{"25 fps inverted", spec(25, 48000)};
        c.spec.invert = true;
        cases.push_back(c);
    }
    {
        Case c{"25 fps after 10 s silence", spec(25, 48000)};
        c.spec.leadSilenceSeconds = 10;
        cases.push_back(c);
    }
    {
        Case c{"30 fps -30 dBFS+noise+inv", spec(30, 44100)};
        c.spec.peakDbfs = -30;
        c.spec.noiseDbBelow = 20;
        c.spec.invert = true;
        c.spec.leadSilenceSeconds = 2;
        cases.push_back(c);
    }

    std::printf("LTC decoding, %.0f s of LTC per signal, best of %d runs, one thread\n", seconds, kRuns);
    std::printf("%-28s %-5s %9s %9s %8s %9s %-3s %8s %8s\n", "signal", "type", "ours", "libltc", "ratio",
                "channel", "", "ours", "libltc");
    std::printf("%-28s %-5s %9s %9s %8s %9s %-3s %8s %8s\n", "", "", "Msmp/s", "Msmp/s", "", "Msmp/s", "",
                "decoded", "decoded");
    for (const Case& c : cases) {
        const auto signal = ltc_signal::make(c.spec);
        const std::vector<std::int16_t> pcm16 = ltc_signal::toInt16(signal.samples);
        measure<float>(c, {signal.samples.data(), signal.samples.size()}, signal, "float");
        measure<std::int16_t>(c, {pcm16.data(), pcm16.size()}, signal, "s16");
    }
    return 0;
}
