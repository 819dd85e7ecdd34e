// The sample rate an audio stream really plays at, measured from its decoded packets: the
// samples each packet decoded to against the packet's duration. Containers that declare one
// rate and carry another (a 44.1 kHz recording labelled 48 kHz) are read at the measured rate;
// anything doubtful keeps the declared one. A value type with no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EffectiveSampleRateResult {
    int32_t declared = 0;
    int32_t effective = 0;  // the rate to use; declared unless a measurement replaced it
    uint64_t observations = 0;
    bool fallback = true;   // effective is the declared rate because no measurement was accepted
    std::string reason = "not-calculated";
};

class EffectiveSampleRateEstimator {
public:
    explicit EffectiveSampleRateEstimator(int32_t declaredSampleRate) : declaredSampleRate(declaredSampleRate) {}

    // One packet: the samples it decoded to and its duration. Non-positive or non-finite
    // values, and rates that are not, are ignored.
    void addObservation(int64_t samples, double seconds);

    EffectiveSampleRateResult result() const;

private:
    int32_t declaredSampleRate = 0;
    std::vector<double> observedRates;
    int64_t totalSamples = 0;
    double totalSeconds = 0.0;
};
