/*
 * Runs the sample rate estimator over a table of packet observations and checks the rate it
 * settles on, the number of observations it counted, the fallback flag and the reason text. A case
 * builds its own estimator from a declared rate, feeds it the observations and then asks for the
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MediaFileDecoder/ffmpeg/effectiveSampleRate.h"

namespace {

struct Observation {
    int64_t samples;
    double seconds;
};

// Packets of 1024 samples at the given rates.
std::vector<Observation> packetsAt(std::initializer_list<double> rates) {
    std::vector<Observation> out;
    // The duration follows from the rate, 1024 / 44100 being about 0.0232 s, so samples divided by
    // seconds gives the rate back.
    for (const double rate : rates) out.push_back({1024, 1024 / rate});
    return out;
}

TEST(EffectiveSampleRate, StatusWordsAndChosenRate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two usable observations are too few, three are enough. 48240 and 47760 lie 0.5 % from 48000
    // and still match, while one packet at 44982 among 44100s makes the set unstable. In the
    // fallback cases the declared rate is kept.
    const struct Case {
        const char* name;
        int32_t declared;
        std::vector<Observation> observations;
        int32_t effective;
        uint64_t count;
        bool fallback;
        const char* reason;
    } cases[] = {
        {"nothing", 48000, {}, 48000, 0, true, "insufficient-observations"},
        {"two only", 48000, packetsAt({44100, 44100}), 48000, 2, true, "insufficient-observations"},
        {"unusable ones ignored", 48000,
         {{0, 0.02}, {-5, 0.02}, {1024, 0}, {1024, -1}, {1024, nan}, {1024, inf}, {1024, 1e-320}, {1024, 1024 / 44100.0}},
         48000, 1, true, "insufficient-observations"},
        {"within 0.5 %", 48000, packetsAt({48240, 47760, 48000}), 48000, 3, false, "matches-declared"},
        {"steady 0.1 % off", 48000, packetsAt({47952, 47952, 47952}), 48000, 3, false, "matches-declared"},
        {"another rate", 48000, packetsAt({44100, 44100, 44100}), 44100, 3, false, "measured"},
        {"nothing declared", 0, packetsAt({48000, 48000, 48000}), 48000, 3, false, "measured"},
        {"one 2 % off", 48000, packetsAt({44100, 44100, 44100, 44100 * 1.02}), 48000, 4, true,
         "unstable-observations"},
        {"below 8 kHz", 8000, packetsAt({7999.9, 7999.9, 7999.9}), 8000, 3, true, "candidate-out-of-range"},
        {"above 384 kHz", 384000, packetsAt({384000.1, 384000.1, 384000.1}), 384000, 3, true,
         "candidate-out-of-range"},
    };
    for (const Case& c : cases) {
        EffectiveSampleRateEstimator estimator(c.declared);
        for (const auto& o : c.observations) estimator.addObservation(o.samples, o.seconds);
        const EffectiveSampleRateResult r = estimator.result();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.declared, c.declared);
        EXPECT_EQ(r.effective, c.effective);
        // Counts usable observations, not those fed in: eight with seven unusable give 1.
        EXPECT_EQ(r.observations, c.count);
        EXPECT_EQ(r.fallback, c.fallback);
        EXPECT_EQ(r.reason, c.reason);
    }
}

}  // namespace
