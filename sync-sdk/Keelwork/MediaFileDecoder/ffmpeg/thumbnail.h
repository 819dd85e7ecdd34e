// A decoded picture fitted, without distortion and centred, into a fixed BGRA canvas and
// turned by the stream's display rotation. The uncovered canvas is opaque black.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct AVFrame;

struct ThumbnailLayout {
    int32_t fittedWidth = 0;   // size of the turned picture on the canvas
    int32_t fittedHeight = 0;
    int32_t scaledWidth = 0;   // scaler output, in the picture's own orientation
    int32_t scaledHeight = 0;
    int32_t left = 0;          // canvas column and row of the turned picture
    int32_t top = 0;
};

// Layout of a pictureWidth x pictureHeight picture with a clockwise rotation in a
// canvasWidth x canvasHeight canvas; empty when any size is below 1.
std::optional<ThumbnailLayout> layoutThumbnail(int32_t pictureWidth, int32_t pictureHeight, int32_t rotation,
                                               int32_t canvasWidth, int32_t canvasHeight);

// The canvas (canvasWidth x canvasHeight pixels, 4 bytes each: blue, green, red, alpha, rows top
// to bottom); empty when the picture cannot be converted.
std::optional<std::vector<uint8_t>> renderThumbnail(const AVFrame& picture, int32_t rotation, int32_t canvasWidth,
                                                    int32_t canvasHeight);
