/*
 * Pins down the thumbnail geometry and the snapping of rotation angles with tables of numbers,
 * without decoding a picture. layoutThumbnail() has to keep the aspect ratio, centre the result
 * and return nothing for sizes it cannot use, while snapToQuarterTurn() returns nothing for angles
 * too far from a quarter turn.
 */
#include <gtest/gtest.h>

#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"
#include "MediaFileDecoder/ffmpeg/thumbnail.h"

namespace {

TEST(ThumbnailLayoutTest, FitsAndCentresThePictureOnTheCanvas) {
    const struct {
        int w, h, rotation, canvasW, canvasH;
        ThumbnailLayout expected;
    } cases[] = {
        // fitted w/h, scaler w/h, left, top
        {1920, 1080, 0, 360, 200, {356, 200, 356, 200, 2, 0}},
        {1920, 1080, 180, 360, 200, {356, 200, 356, 200, 2, 0}},
        {1920, 1080, 90, 360, 200, {113, 200, 200, 113, 123, 0}},
        {1920, 1080, 270, 360, 200, {113, 200, 200, 113, 123, 0}},
        {720, 576, 0, 360, 200, {250, 200, 250, 200, 55, 0}},
        {400, 100, 0, 360, 200, {360, 90, 360, 90, 0, 55}},
        {10000, 1, 0, 360, 200, {360, 1, 360, 1, 0, 99}},  // clamped to at least one row
    };
    for (const auto& c : cases) {
        const auto layout = layoutThumbnail(c.w, c.h, c.rotation, c.canvasW, c.canvasH);
        // Stops here if there is no layout, as the lines below dereference it.
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->fittedWidth, c.expected.fittedWidth) << c.w << "x" << c.h << " r" << c.rotation;
        EXPECT_EQ(layout->fittedHeight, c.expected.fittedHeight) << c.w << "x" << c.h << " r" << c.rotation;
        EXPECT_EQ(layout->scaledWidth, c.expected.scaledWidth) << c.w << "x" << c.h << " r" << c.rotation;
        EXPECT_EQ(layout->scaledHeight, c.expected.scaledHeight) << c.w << "x" << c.h << " r" << c.rotation;
        EXPECT_EQ(layout->left, c.expected.left) << c.w << "x" << c.h << " r" << c.rotation;
        EXPECT_EQ(layout->top, c.expected.top) << c.w << "x" << c.h << " r" << c.rotation;
    }
}

TEST(ThumbnailLayoutTest, EmptySizesCannotBeLaidOut) {
    EXPECT_FALSE(layoutThumbnail(1920, 1080, 0, 0, 0));
    EXPECT_FALSE(layoutThumbnail(0, 1080, 0, 360, 200));
    EXPECT_FALSE(layoutThumbnail(1920, 1080, 0, 360, -1));
}

TEST(RotationSnapTest, SnapsWithinOneDegreeOfAQuarterTurn) {
    const struct {
        double degrees;
        std::optional<int32_t> rotation;
    } cases[] = {
        {0, 0},   {90, 90},   {90.6, 90},  {89.0, 90},          {91.5, std::nullopt}, {45, std::nullopt},
        {180, 180}, {270, 270}, {359.5, 0}, {315, std::nullopt}, {269.2, 270},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snapToQuarterTurn(c.degrees), c.rotation) << c.degrees;
    }
}

}  // namespace
