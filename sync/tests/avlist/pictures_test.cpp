// First-frame pictures of rows and tiles: the engine's thumbnails of ffmpeg-made colour bands,
// the crop table, the default pictures, and pixel buffers that cannot be trusted.
#include <gtest/gtest.h>

#include <QBitmap>
#include <QLabel>
#include <QTest>

#include <memory>

#include "avlist/avgrid.h"
#include "avlist/avgrid_item.h"
#include "avlist/avlist_item.h"
#include "avlist/item_picture.h"
#include "avlistFixture.h"
#include "support/grabSupport.h"

namespace {

// Builds a record whose stated sides and buffer length can disagree. With bytes left at -1 the
// buffer fits exactly, at four bytes per pixel; any other value gives a short or surplus buffer
// under the same sides.
std::shared_ptr<MediaFileInfo> frame_record(int width, int height, bool video = true, qint64 bytes = -1)
{
    auto record = std::make_shared<MediaFileInfo>();
    record->sourceURL = "/m/frame.mov";
    record->file = "frame.mov";
    if (video)
        record->videoTracks.emplace_back();
    record->imageWidth = width;
    record->imageHeight = height;
    // Widened before multiplying, so large sides do not overflow int.
    const qint64 size = bytes >= 0 ? bytes : qint64(width) * height * 4;
    // Left half dark blue, right half grey: crops show which part was kept.
    record->imageData.assign(size_t(size), 0x80);
    // Stops before an incomplete last pixel. With 287999 bytes for 360 x 200, the final three
    // bytes keep the grey fill and nothing is written past the end.
    for (qint64 at = 0; at + 3 < size; at += 4) {
        // The width test guards the modulo against a zero width. At 1920 wide, columns 0 to 959
        // count as left. The halves differ only in the first byte, which is read back as blue.
        const bool left = width > 0 && (at / 4) % width < width / 2;
        record->imageData[at] = left ? 0xA0 : 0x80;
        record->imageData[at + 3] = 0xFF;
    }
    return record;
}

// True only for full alpha, so a partly covered pixel on a rounded edge counts as not opaque.
bool opaque(const QPixmap& pixmap, int x, int y) { return qAlpha(pixmap.toImage().pixel(x, y)) == 255; }

// A 360 x 200 clip of three vertical bands, made by ffmpeg; lossless, so the edges stay sharp.
QString bands_clip(const keelwork_test::TempDir& dir, const std::string& name, int side, int middle)
{
    // Both side bands have the same width, so the middle band is centred; callers choose widths
    // that add up to 360, such as 46 + 268 + 46.
    const std::string path = (dir / name).string();
    const auto band = [](const std::string& colour, int width) {
        return "color=c=" + colour + ":s=" + std::to_string(width) + "x200:r=25:d=1";
    };
    keelwork_test::ffmpeg({"-f", "lavfi", "-i", band("red", side), "-f", "lavfi", "-i", band("0x00C000", middle),
                           "-f", "lavfi", "-i", band("red", side), "-filter_complex", "[0][1][2]hstack=inputs=3",
                           "-c:v", "png", path});
    return QString::fromStdString(path);
}

// Only the engine test needs the panel fixture; the ItemPictures tests build their records by
// hand.
class Pictures : public avlist_test::PanelTest {};

}  // namespace

TEST(ItemPictures, CropsScalesAndDefaults)
{
    struct Case {
        int width, height;
        QSize list, grid;
    };
    // Wide frames lose columns: 1920 x 1080 comes out 122 high, not the 92 it would have whole.
    // 320 x 240 is not cut: 164 * 240 / 320 = 123 and 108 * 240 / 320 = 81. Tall frames lose rows:
    // 200 x 360 would be 295 high at width 164 if used whole.
    const Case cases[] = {
        {360, 200, {164, 122}, {108, 80}},
        {1920, 1080, {164, 122}, {108, 80}},
        {320, 240, {164, 123}, {108, 81}},  // narrower than the crop: used whole
        {360, 270, {164, 123}, {108, 81}},
        {200, 360, {164, 121}, {108, 80}},
        {300, 300, {164, 122}, {108, 80}},
    };
    for (const Case& c : cases) {
        const MediaInfoPtr record = frame_record(c.width, c.height);
        const QPixmap list = item_picture::item_pixmap(*record, 164, item_picture::ListRatio);
        const QPixmap grid = item_picture::item_pixmap(*record, 108, item_picture::GridRatio);
        EXPECT_EQ(list.size(), c.list) << c.width << "x" << c.height;
        EXPECT_EQ(grid.size(), c.grid) << c.width << "x" << c.height;
        EXPECT_FALSE(opaque(list, 0, 0)) << "rounded corners";
        EXPECT_TRUE(opaque(list, list.width() / 2, 0));
    }
    // 1920 x 1080 keeps x 234..1684: both halves show, split in the middle.
    const QImage wide = item_picture::item_pixmap(*frame_record(1920, 1080), 164, item_picture::ListRatio).toImage();
    // Column 20 of 164 maps back to about source column 411, left of the middle at 960, and column
    // 140 to about 1473, right of it. A crop taken from one side would show the same half at both
    // points.
    EXPECT_EQ(qBlue(wide.pixel(20, 60)), 0xA0);
    EXPECT_EQ(qBlue(wide.pixel(140, 60)), 0x80);

    // Defaults: audio whatever the buffer holds, video without pixels; square corners.
    const QPixmap audio = item_picture::item_pixmap(*frame_record(360, 200, false), 164, item_picture::ListRatio);
    const QPixmap audio_default = QPixmap(":/images/audio_default.png").scaledToWidth(164, Qt::SmoothTransformation);
    EXPECT_EQ(audio.toImage(), audio_default.toImage());
    EXPECT_EQ(audio.size(), QSize(164, 122));
    auto empty = frame_record(360, 200);
    // The sides still say 360 x 200; only the pixels are gone, and the video track selects the
    // video default over the audio one.
    empty->imageData.clear();
    const QPixmap video = item_picture::item_pixmap(*empty, 108, item_picture::GridRatio);
    EXPECT_EQ(video.toImage(),
              QPixmap(":/images/video_default.png").scaledToWidth(108, Qt::SmoothTransformation).toImage());
    EXPECT_NE(video.toImage(), item_picture::item_pixmap(*frame_record(1, 1, false), 108, 1.35).toImage())
        << "the two defaults differ";
}

TEST(ItemPictures, UntrustedBuffersAreNeverReadPast)
{
    // One byte short: the video default, never the frame.
    const MediaInfoPtr short_buffer = frame_record(360, 200, true, 360 * 200 * 4 - 1);
    const QPixmap video_default = QPixmap(":/images/video_default.png").scaledToWidth(164, Qt::SmoothTransformation);
    EXPECT_EQ(item_picture::item_pixmap(*short_buffer, 164, item_picture::ListRatio).toImage(), video_default.toImage());
    // Sides whose product overflows a 32-bit count, and negative sides.
    const auto huge = frame_record(1, 1);
    // The frame would need 70000 * 70000 * 4 = 19600000000 bytes. Wrapped to a signed 32-bit value
    // this is -1874836480, which would seem to fit in the 4 bytes held.
    huge->imageWidth = 70000;
    huge->imageHeight = 70000;
    EXPECT_EQ(item_picture::item_pixmap(*huge, 164, item_picture::ListRatio).toImage(), video_default.toImage());
    const auto negative = frame_record(1, 1);
    negative->imageWidth = -4;
    // Negative sides give a null picture, unlike a short buffer, which gives the default.
    EXPECT_TRUE(item_picture::item_pixmap(*negative, 164, item_picture::ListRatio).isNull());
    // A zero side gives an empty picture: the tile's picture label is the bare 4 x 4 band.
    const MediaInfoPtr zero = frame_record(0, 200, true, 64);
    // 0 * 200 * 4 needs no bytes, so the 64 held are enough for the stated sides; the result is an
    // empty picture and not the video default.
    EXPECT_TRUE(item_picture::item_pixmap(*zero, 164, item_picture::ListRatio).isNull());
    AVGrid grid;
    // Declared after its parent so that it is destroyed first; the other way round, the grid would
    // delete an object that lives on the stack.
    AVGridItem tile(QStringLiteral("/m/frame.mov"), zero, &grid);
    EXPECT_EQ(tile.image->size(), QSize(4, 4));
    AVListItem row(QStringLiteral("/m/frame.mov"), short_buffer);
    EXPECT_EQ(row.image->pixmap().size(), QSize(164, 122));
}

TEST_F(Pictures, EngineThumbnailsOfColourBandsShowTheMiddleBand)
{
    keelwork_test::TempDir dir;
    // The two crops keep different widths of a 360 x 200 frame: 268 columns for the list and 270
    // for the grid. Each clip's green band has exactly that width, so a crop that is off by a few
    // columns brings red in at an edge.
    const QString list_clip = bands_clip(dir, "bands_list.mov", 46, 268);
    const QString grid_clip = bands_clip(dir, "bands_grid.mov", 45, 270);
    import_and_wait(*sdk(), {list_clip, grid_clip});
    QCoreApplication::processEvents();
    const MediaInfoPtr list_record = sdk()->media_info(list_clip);
    // The band edges are given in clip pixels, so they hold only if the engine's thumbnail has the
    // clip's own size.
    ASSERT_EQ(list_record->imageWidth, 360);
    ASSERT_EQ(list_record->imageHeight, 200);

    AVListItem row(list_clip, list_record);
    const QPixmap list = row.image->pixmap();
    ASSERT_EQ(list.size(), QSize(164, 122));
    const QImage list_image = list.toImage();
    // Only the green band is left; the rounded corners are masked.
    for (const QPoint at : {QPoint(2, 61), QPoint(82, 61), QPoint(161, 61), QPoint(82, 2), QPoint(82, 119)}) {
        // The limits leave room for colour conversion and scaling: the green band is drawn with
        // 0xC0 = 192, the red ones with full red.
        const QColor colour = list_image.pixelColor(at);
        EXPECT_LT(colour.red(), 40) << at.x() << "," << at.y();
        EXPECT_GT(colour.green(), 150) << at.x() << "," << at.y();
    }
    EXPECT_EQ(qAlpha(list_image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(list_image.pixel(163, 121)), 0);

    AVGrid grid;
    AVGridItem tile(grid_clip, sdk()->media_info(grid_clip), &grid);
    // The label is 4 larger than the picture both ways, 108 + 4 by 80 + 4, the same band that
    // remains alone around an empty picture.
    EXPECT_EQ(tile.image->size(), QSize(112, 84));
    const QImage grid_image = tile.image->pixmap().toImage();
    ASSERT_EQ(grid_image.size(), QSize(108, 80));
    for (const QPoint at : {QPoint(2, 40), QPoint(105, 40)}) {
        EXPECT_LT(grid_image.pixelColor(at).red(), 40);
        EXPECT_GT(grid_image.pixelColor(at).green(), 150);
    }
    EXPECT_EQ(qAlpha(grid_image.pixel(0, 0)), 0);
}
