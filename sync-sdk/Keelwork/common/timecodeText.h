// Timecode texts ("HH:MM:SS:FF") and floating-point frame rates as the decoders and the
// timeline writers handle them. Stateless free functions, safe on any thread. Exact time
// arithmetic lives in timecodeMath.h; these helpers keep the float precisions the callers
// rely on at the edges.
#pragma once

#include <cstdint>
#include <string>

// A frame rate as an exact fraction (30000/1001 for 29.97).
struct Rational {
    std::int32_t numerator = 0;
    std::int32_t denominator = 1;
};

// Splits "HH:MM:SS:FF" (or "HH:MM:SS;FF" / "HH:MM:SS.FF") into out[0..3]. False for an
// empty, malformed or negative text; malformed texts are logged. out may be null.
bool GetTimeCodeData(const std::string& tc, std::int32_t* out);

// Seconds of tc plus offset milliseconds; 0 when tc does not parse. The bool is unused.
double TimeCodeToDouble(const std::string& tc, float fps, std::int64_t offset, bool = false);

// Frames of tc at fps (seconds * fps, truncated); offset in milliseconds.
std::int64_t TimeCodeToInt64(const std::string& tc, float fps, std::int64_t offset);
std::int64_t TimeCodeToInt64(const std::string& tc, std::int32_t fps, std::int64_t offset);

// "HH:MM:SS:FF" of a number of seconds; the frame is rounded and carried into the seconds
// when it reaches the rate.
std::string DoubleToTimeCode(double seconds, float fps);
std::string DoubleToTimeCode(double seconds, std::int32_t fps);
std::string Int64ToTimeCode(std::int64_t frames, float fps);

// Moves a label by whole frames within one day (00:00:00:00 - 1 is 23:59:59:24 at 25).
// audioFps is the rate of the label, fps the picture rate of the file (0 when none); with
// a picture rate of twice the label rate the frame field is doubled. Returns tc unchanged
// for audioFps below 23 or a text of fewer than four fields, "" for a frame beyond both
// rates; throws std::invalid_argument for a field without digits.
std::string TCSetFrameOffet(const std::string& tc, std::int32_t frameOffset, float audioFps, float fps);

std::string FpsToString(float fps);  // "29.97", "23.98", "25"
int FpsFloatToInt(float fps);        // whole frames per second: 29.97 gives 30
Rational FloatToRational(float fps); // 29.97 gives 30000/1001, else whole fps over 1

// Frames in seconds at fps, truncated; sets *nearNext (when given) when the cut-off part is
// at least 0.7 of a frame. Never resets it.
long TimeToTotalFps(double seconds, float fps, bool* nearNext = nullptr);

bool IsNTSCFPS(float fps);        // one of the x/1001 rates
void adjustFPSForCut(float& fps); // 23.x becomes 24

// Reads a rate text from metadata ("29.97DF", "25", "30000/1001") into fps (0 when
// unreadable) and returns its drop-frame flag.
bool ReadFrameRateForString(const std::string& text, float& fps);

// User bits without separators: "12:34:56:78" gives "12345678".
std::string GetUbits(const std::string& ubits);
