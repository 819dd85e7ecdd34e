/*
 * Gathers one rate per packet and decides whether their overall mean may stand in for the declared
 * rate. The result starts as the declared rate with fallback set, then passes a row of checks; the
 * first that fails names its reason and returns. Nothing is changed by asking, so it can be asked
 * again after more packets.
 */
#include "MediaFileDecoder/ffmpeg/effectiveSampleRate.h"

#include <cmath>
#include <limits>

namespace {

// Fewer packets than this say nothing about the rate.
constexpr size_t kMinObservations = 3;
// Observations may scatter this much (relative) around their mean; a declared rate this close
// to the measured one is taken as right.
constexpr double kTolerance = 0.01;
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;

bool positiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

}  // namespace

void EffectiveSampleRateEstimator::addObservation(int64_t samples, double seconds) {
    if (samples <= 0 || !positiveFinite(seconds)) {
        return;
    }
    const double rate = static_cast<double>(samples) / seconds;
    if (!positiveFinite(rate)) {
        return;
    }
    observedRates.push_back(rate);
    totalSamples += samples;
    totalSeconds += seconds;
}

EffectiveSampleRateResult EffectiveSampleRateEstimator::result() const {
    EffectiveSampleRateResult out;
    out.declared = declaredSampleRate;
    out.effective = declaredSampleRate;
    out.observations = observedRates.size();
    out.fallback = true;
    if (observedRates.size() < kMinObservations) {
        out.reason = "insufficient-observations";
        return out;
    }
    if (totalSamples < 1 || !positiveFinite(totalSeconds)) {
        out.reason = "invalid-aggregate-duration";
        return out;
    }
    // Dividing the totals weights each packet by its length, which a plain mean of the rates would
    // not.
    const double candidate = static_cast<double>(totalSamples) / totalSeconds;
    if (!std::isfinite(candidate) || candidate < kMinRate || candidate > kMaxRate) {
        out.reason = "candidate-out-of-range";
        return out;
    }
    for (const double rate : observedRates) {
        // A single packet more than 1% off the mean rejects the whole measurement.
        if (std::fabs(rate - candidate) / candidate > kTolerance) {
            out.reason = "unstable-observations";
            return out;
        }
    }
    // With 48000 declared, a candidate of 47900 is 0.2% off and the declared rate stays; 44100 is
    // about 8% off and becomes the effective rate. In both cases fallback is false.
    if (declaredSampleRate >= 1 &&
        std::fabs(candidate - declaredSampleRate) / static_cast<double>(declaredSampleRate) <= kTolerance) {
        out.reason = "matches-declared";
        out.fallback = false;
        return out;
    }
    const double rounded = std::round(candidate);  // halves away from zero
    if (rounded >= 1.0 && rounded <= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        out.reason = "measured";
        out.effective = static_cast<int32_t>(rounded);
        out.fallback = false;
        return out;
    }
    out.reason = "rounded-candidate-out-of-range";
    return out;
}
