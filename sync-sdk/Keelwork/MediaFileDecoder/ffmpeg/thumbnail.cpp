/*
 * Scales a decoded picture in its own orientation, then copies it pixel by pixel, turned, onto an
 * opaque black canvas. layoutThumbnail does the size arithmetic alone, and renderThumbnail takes
 * its sizes from there, so the scaler output and the turned target agree. Turning after scaling
 * means that only the small picture is moved.
 */
#include "MediaFileDecoder/ffmpeg/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "MediaFileDecoder/ffmpeg/ffmpegHandles.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;
// swscale's vector code may store a little past the last pixel of a row.
constexpr size_t kScalerSlack = 64;

bool isQuarterTurn(int32_t rotation) { return rotation == 90 || rotation == 270; }

}  // namespace

std::optional<ThumbnailLayout> layoutThumbnail(int32_t pictureWidth, int32_t pictureHeight, int32_t rotation,
                                               int32_t canvasWidth, int32_t canvasHeight) {
    if (pictureWidth < 1 || pictureHeight < 1 || canvasWidth < 1 || canvasHeight < 1) {
        return std::nullopt;
    }
    const bool turned = isQuarterTurn(rotation);
    const double shownWidth = turned ? pictureHeight : pictureWidth;
    const double shownHeight = turned ? pictureWidth : pictureHeight;
    // The tighter side decides. 1920x1080 on a 320x240 canvas gives 320x180 with top 30; turned by
    // 90 it is shown as 1080x1920, which gives 135x240 with left 92 and a scaler output of
    // 240x135.
    const double scale = std::min(canvasWidth / shownWidth, canvasHeight / shownHeight);

    ThumbnailLayout layout;
    // The clamp keeps very flat pictures visible: 10000x10 on 100x100 would round to a height of 0
    // and gets 1.
    layout.fittedWidth = std::clamp(static_cast<int32_t>(std::lround(scale * shownWidth)), 1, canvasWidth);
    layout.fittedHeight = std::clamp(static_cast<int32_t>(std::lround(scale * shownHeight)), 1, canvasHeight);
    layout.scaledWidth = turned ? layout.fittedHeight : layout.fittedWidth;
    layout.scaledHeight = turned ? layout.fittedWidth : layout.fittedHeight;
    layout.left = (canvasWidth - layout.fittedWidth) / 2;
    layout.top = (canvasHeight - layout.fittedHeight) / 2;
    return layout;
}

std::optional<std::vector<uint8_t>> renderThumbnail(const AVFrame& picture, int32_t rotation, int32_t canvasWidth,
                                                    int32_t canvasHeight) {
    const auto layout = layoutThumbnail(picture.width, picture.height, rotation, canvasWidth, canvasHeight);
    if (!layout) {
        return std::nullopt;
    }
    const int32_t dstW = layout->scaledWidth;
    const int32_t dstH = layout->scaledHeight;

    ffmpeg_handles::ScalerPtr scaler(sws_getContext(picture.width, picture.height,
                                                    static_cast<AVPixelFormat>(picture.format), dstW, dstH,
                                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) {
        return std::nullopt;
    }
    const size_t stride = static_cast<size_t>(dstW) * kBytesPerPixel;
    std::vector<uint8_t> scaled(stride * static_cast<size_t>(dstH) + kScalerSlack, 0);
    uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, dst, dstStride) < 0) {
        return std::nullopt;
    }

    std::vector<uint8_t> canvas(static_cast<size_t>(canvasWidth) * canvasHeight * kBytesPerPixel, 0);
    for (size_t i = 3; i < canvas.size(); i += kBytesPerPixel) {
        canvas[i] = 255;
    }
    for (int32_t l = 0; l < dstH; ++l) {
        for (int32_t m = 0; m < dstW; ++m) {
            int32_t r = l;
            int32_t c = m;
            // With 90, the first source pixel lands in the top right corner of the fitted area, at
            // row 0 and column dstH - 1. Other values than these three copy upright, matching
            // isQuarterTurn, which swaps the sides for 90 and 270 only; the two must agree or the
            // target would leave the fitted area.
            switch (rotation) {
                case 90: r = m; c = dstH - 1 - l; break;
                case 180: r = dstH - 1 - l; c = dstW - 1 - m; break;
                case 270: r = dstW - 1 - m; c = l; break;
                default: break;
            }
            const size_t from = static_cast<size_t>(l) * stride + static_cast<size_t>(m) * kBytesPerPixel;
            const size_t to = (static_cast<size_t>(layout->top + r) * canvasWidth + (layout->left + c)) *
                              kBytesPerPixel;
            std::memcpy(&canvas[to], &scaled[from], kBytesPerPixel);
        }
    }
    return canvas;
}
