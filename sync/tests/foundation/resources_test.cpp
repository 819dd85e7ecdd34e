/*
 * Checks the pictures, icons and fonts embedded as Qt resources against tables of expected values.
 * Pictures and icons are decoded through QImageReader and compared by format, size and alpha
 * channel. Fonts are checked twice: as raw files, whose tables are read byte by byte, and as
 * registered families, by asking which font a text layout picks for each character. The font tests
 * share one registration made for the whole suite and rely on `ids` following the order of
 * `resource::FONT_FILES`.
 */
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QRawFont>
#include <QResource>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "resource/fonts.h"
#include "support/grabSupport.h"

namespace {

struct Picture {
    const char* name;
    int width, height;
};

// Every picture the program names, by kind and size.
const Picture kPngs[] = {
    {"audio_wave_pic.png", 1160, 270}, {"banner_ch.png", 1000, 94}, {"banner_en.png", 1000, 94},
    {"logo.png", 512, 512}, {"sync_version_updating.png", 480, 696}, {"audio_default.png", 328, 244},
    {"video_default.png", 328, 244}, {"sync_fail_n.png", 96, 98}, {"sync_succeed_n.png", 96, 98},
    {"homepage_export_waiting_n.png", 80, 82}, {"general_export_popup_more.png", 80, 80},
    {"track_audio_default.png", 70, 40}, {"track_video_default.png", 70, 40},
    {"sync_files_more_off.png", 60, 62}, {"homepage_export_aaf.png", 60, 60},
    {"homepage_export_aaf_n.png", 60, 60}, {"homepage_export_xml.png", 60, 60},
    {"homepage_readaudiotc.png", 60, 60}, {"homepage_readaudiotc_n.png", 60, 60},
    {"homepage_setting.png", 60, 60}, {"homepage_smart_sync.png", 60, 60},
    {"homepage_sync_info.png", 60, 60}, {"homepage_sync_info_p.png", 60, 60},
    {"homepage_userbit.png", 60, 60}, {"sync_kca_invisible.png", 60, 60},
    {"sync_kca_invisible_n.png", 60, 60}, {"sync_kca_visible.png", 60, 60},
    {"sync_kca_visible_n.png", 60, 60}, {"export_detail_fold.png", 56, 56},
    {"export_detail_more.png", 56, 56}, {"page_input_n.png", 52, 52}, {"sync_conflict.png", 52, 52},
    {"page_material_input_n.png", 48, 48}, {"page_material_cell_n.png", 44, 44},
    {"page_material_list_n.png", 44, 44}, {"general_check_box_n.png", 40, 40},
    {"general_check_box_p.png", 40, 40}, {"general_list_select_n.png", 40, 40},
    {"general_tips_n.png", 40, 40}, {"menu_remove_file.png", 40, 40},
    {"sync_files_more_symbol.png", 40, 40}, {"sync_remove_files_n.png", 40, 40},
    {"general_parameter_more_n.png", 32, 32}, {"general_parameter_more_p.png", 32, 32},
    {"homepage_play_backward_n.png", 32, 32}, {"homepage_play_speed_n.png", 32, 32},
    {"play_full_n.png", 32, 32}, {"play_play_n.png", 32, 32}, {"play_stop_n.png", 32, 32},
    {"play_voice_n.png", 32, 32}, {"play_voice_no_n.png", 32, 32}, {"spindown_hover.png", 32, 32},
    {"spindown_pressed.png", 32, 32}, {"spinup_hover.png", 32, 32}, {"spinup_pressed.png", 32, 32},
    {"track_frame_defaut_head.png", 18, 24}, {"track_frame_play_head.png", 18, 24},
    {"track_frame_defaut_line.png", 2, 380}, {"track_frame_play_line.png", 2, 380},
};
const Picture kSvgs[] = {
    {"personal_feedback_picture_add.svg", 60, 60}, {"personal_avatar_default.svg", 52, 52},
    {"general_page_back.svg", 48, 48}, {"general_page_close.svg", 48, 48},
    {"general_switch_off.svg", 40, 40}, {"general_switch_on.svg", 40, 40},
    {"sync_version_updating_delete.svg", 40, 40}, {"personal_support.svg", 33, 32},
    {"personal_avatar_change.svg", 27, 28}, {"setting_codec_support_expand.svg", 20, 20},
    {"setting_codec_support_fold.svg", 20, 20}, {"personal_feedback_picture_delete.svg", 19, 18},
};

// A file that can't be opened gives an empty array, the same as an empty file, so callers that
// compare two results need to know that the files exist.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EmbeddedPictures, EveryPathOpensWithItsKindAndSize)
{
    // Pins the table's length, so that an entry can't be dropped from it unnoticed.
    ASSERT_EQ(std::size(kPngs), 59u);
    // The two arrays differ in length and so in type; pointers to their first elements give both
    // pairs one type, which the braced list needs. The length is lost that way and is picked again
    // from the format.
    for (const auto& [list, format] : {std::pair{&kPngs[0], "png"}, std::pair{&kSvgs[0], "svg"}}) {
        const int count = format == std::string("png") ? int(std::size(kPngs)) : int(std::size(kSvgs));
        for (int i = 0; i < count; ++i) {
            const Picture& picture = list[i];
            const QString path = QStringLiteral(":/images/") + picture.name;
            QImageReader reader(path);
            EXPECT_EQ(reader.format(), QByteArray(format)) << picture.name;
            // The size is asked for before `read()`, while the reader still stands at the first
            // image.
            EXPECT_EQ(reader.size(), QSize(picture.width, picture.height)) << picture.name;
            const QImage image = reader.read();
            // Stops the test here, because the alpha check below needs a decoded image.
            ASSERT_FALSE(image.isNull()) << picture.name;
            if (format == std::string("png"))
                EXPECT_TRUE(image.hasAlphaChannel()) << picture.name;
            EXPECT_EQ(QResource(path).compressionAlgorithm(), QResource::NoCompression);
        }
    }
    // Written without the "/" after the colon, as inline style sheets do.
    EXPECT_FALSE(QImage(":images/general_switch_off.svg").isNull());
    // Both spellings must lead to the same resource, with and without the slash.
    EXPECT_EQ(bytes_of(":images/general_switch_on.svg"), bytes_of(":/images/general_switch_on.svg"));

    // These pairs must be byte for byte equal. Two missing files would also compare equal, as
    // empty arrays, but all six names are in `kPngs` and were decoded by the loop above.
    for (const char* twin : {"homepage_export_aaf", "sync_kca_visible", "sync_kca_invisible"})
        EXPECT_EQ(bytes_of(QStringLiteral(":/images/%1.png").arg(twin)),
                  bytes_of(QStringLiteral(":/images/%1_n.png").arg(twin)));
}

TEST(EmbeddedPictures, WindowIconsHoldSevenSizes)
{
    for (const char* path : {":/icons/logo.ico", ":/icons/logo_debug.ico"}) {
        QImageReader reader{QString::fromLatin1(path)};
        ASSERT_EQ(reader.format(), "ico") << path;
        ASSERT_EQ(reader.imageCount(), 7) << path;
        QList<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            // `read()` decodes the image the reader stands at, so each pass must jump first.
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage image = reader.read();
            EXPECT_EQ(image.width(), image.height());
            EXPECT_TRUE(image.hasAlphaChannel());
            sizes << image.width();
        }
        // Sorting makes the check independent of the order in which the icon file stores its
        // images.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (QList<int>{16, 24, 32, 48, 64, 128, 256})) << path;
    }
}

// Joins two bytes, high byte first. The casts to `uchar` matter where char is signed: 0x90 would
// otherwise turn negative and spoil the result, while 0x01 0x90 must give 256 + 144 = 400. The
// caller must make sure that `at + 1` lies inside the array.
quint16 be16(const QByteArray& bytes, int at) { return quint16((uchar(bytes[at]) << 8) | uchar(bytes[at + 1])); }

// A Windows-platform (UTF-16) entry of a font's naming table.
QString font_name(const QRawFont& font, int name_id)
{
    const QByteArray table = font.fontTable("name");
    // The header holds the number of records at byte 2 and the start of the string storage at byte
    // 4. The table's length isn't checked, so the font must be a loaded one that has a naming
    // table.
    const int count = be16(table, 2), strings = be16(table, 4);
    for (int i = 0; i < count; ++i) {
        // Records of 12 bytes follow the 6-byte header, so record 2 starts at 6 + 24 = 30. Within
        // a record the platform is at 0, the name id at 6, the string length at 8 and its offset
        // at 10.
        const int record = 6 + 12 * i;
        if (be16(table, record) != 3 || be16(table, record + 6) != name_id)
            continue;
        // The length counts bytes, not characters, and the offset is relative to the string
        // storage, hence the added `strings`.
        const int length = be16(table, record + 8), offset = strings + be16(table, record + 10);
        QString text;
        // One UTF-16 unit takes two bytes. The `at + 1` bound leaves out an odd last byte: with
        // offset 100 and length 5, units are read at 100 and 102 but not at 104.
        for (int at = offset; at + 1 < offset + length; at += 2)
            text += QChar(be16(table, at));
        return text;
    }
    return QString();
}

class EmbeddedFonts : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Application fonts are registered for the whole process, so this is done once for the
        // suite and undone at its end, not around each test.
        ids = resource::add_application_fonts();
    }
    static void TearDownTestSuite()
    {
        for (int id : ids)
            QFontDatabase::removeApplicationFont(id);
        ids.clear();
    }
    static inline QList<int> ids;
};

TEST_F(EmbeddedFonts, TwoFamiliesOfFiveWeights)
{
    // Weights in the order of the files within a family; `i % 5` picks from them, so file 7 is a
    // CJK font of weight 500.
    const int weights[] = {300, 400, 500, 700, 900};
    ASSERT_EQ(ids.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const char* path = resource::FONT_FILES[i];
        ASSERT_GE(ids[i], 0) << path;
        const QString family = QString::fromLatin1(i < 5 ? resource::INTERFACE_FONT_FAMILY : resource::CJK_FONT_FAMILY);
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(ids[i]).contains(family)) << path;
        // Loads the file's own bytes, past the font database, so that names and tables come from
        // this file and not from a matched font. The pixel size has no bearing on them.
        const QRawFont raw(bytes_of(QString::fromLatin1(path)), 12);
        ASSERT_TRUE(raw.isValid()) << path;
        EXPECT_EQ(raw.familyName(), family) << path;
        if (i < 5)  // PostScript names are the file stems
            EXPECT_EQ(font_name(raw, 6), QFileInfo(QString::fromLatin1(path)).completeBaseName());
        const QByteArray os2 = raw.fontTable("OS/2");  // usWeightClass, big-endian at offset 4
        // Bytes 4 and 5 are read next, so at least six are needed.
        ASSERT_GE(os2.size(), 6) << path;
        // For the bold file the bytes 0x02 0xBC give 512 + 188 = 700.
        EXPECT_EQ((uchar(os2[4]) << 8) | uchar(os2[5]), weights[i % 5]) << path;
        EXPECT_EQ(QResource(QString::fromLatin1(path)).compressionAlgorithm(), QResource::NoCompression);
    }
}

TEST_F(EmbeddedFonts, InterfaceFamilyCoversItsHundredCharacters)
{
    const QRawFont raw(bytes_of(QString::fromLatin1(resource::FONT_FILES[1])), 12);
    QString covered;
    for (char16_t c = 0x20; c < 0x3000; ++c)
        if (c != 0xA0 && raw.supportsCharacter(QChar(c)))  // Qt answers for U+00A0 with the space
            covered += QChar(c);
    QString expected;
    // Codes 0x20 to 0x7E are 95 characters; without the backtick 94 remain, and the six signs
    // added below make 100.
    for (char16_t c = 0x20; c < 0x7F; ++c)
        if (c != u'`')
            expected += QChar(c);
    expected += QString::fromUtf8("©®°·…™");
    // `covered` was built in code order, so the expected text is sorted to match, whatever order
    // the six signs are typed in.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(covered.size(), 100);
    EXPECT_EQ(covered, expected);
}

// The font that draws each character of a text, by laying the text out as a label does.
QList<QRawFont> fonts_drawing(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // No width is set on this line, so the one line takes in the whole text.
    layout.createLine();
    layout.endLayout();
    QList<QRawFont> fonts;
    for (int index = 0; index < text.size(); ++index) {
        const auto runs = layout.glyphRuns(index, 1);
        // A character without a glyph run still adds an empty font, which keeps the result's
        // indexes equal to those of `text`.
        fonts.append(runs.isEmpty() ? QRawFont() : runs.first().rawFont());
    }
    return fonts;
}

TEST_F(EmbeddedFonts, LatinInTheInterfaceFamilyTheRestInTheCjkFamily)
{
    // Mixes Latin letters, Chinese characters and a backtick, so that both families are needed in
    // one line.
    const QString text = QString::fromUtf8("Velmora TC Sync 同步 `");
    const int weights[] = {QFont::Light, QFont::Normal, QFont::Medium, QFont::Bold, QFont::Black};
    for (const int weight : weights) {
        QFont font;
        font.setFamilies(resource::application_font_families());
        font.setPixelSize(24);
        font.setWeight(QFont::Weight(weight));
        const QList<QRawFont> fonts = fonts_drawing(text, font);
        for (int index = 0; index < text.size(); ++index) {
            const QChar c = text[index];
            if (c.isSpace())
                continue;
            // The backtick is below 0x80 but isn't among the interface family's characters, as the
            // coverage test shows, so it must fall through to the CJK family.
            const bool latin = c.unicode() < 0x80 && c != QLatin1Char('`');
            EXPECT_EQ(fonts[index].familyName(),
                      QLatin1String(latin ? resource::INTERFACE_FONT_FAMILY : resource::CJK_FONT_FAMILY))
                << QString(c).toStdString() << " at weight " << weight;
            EXPECT_EQ(fonts[index].weight(), weight) << QString(c).toStdString();  // each weight its own file
        }
    }

    QLabel label(text);
    QFont font;
    font.setFamilies(resource::application_font_families());
    font.setPixelSize(28);
    label.setFont(font);
    label.resize(360, 48);
    // Draws the same text through a real widget, since the checks above stop at the layout and
    // paint nothing.
    const QImage picture = velmora_test::grabAndSave(&label, "application_font_label");
    EXPECT_TRUE(velmora_test::hasContent(picture));
}

}  // namespace
