// Show Info's sections: the rows of an engine record read from ffmpeg-made files, real numbers
// as Python prints them, and values from files shown as plain text.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QTest>

#include <charconv>
#include <cstring>
#include <memory>

#include "avlist/info_dialog.h"
#include "avlistFixture.h"
#include "common/language_manager.h"
#include "support/grabSupport.h"

namespace {

using bridge_test::media;

// The sections of a window: each title with the texts of its lines.
struct Section {
    QString title;
    QStringList rows;
};

// Reads the sections back from the widgets the dialog built. Each direct child widget of the
// scrolled content is one section, and the "style" property on its labels tells the title from the
// rows; labels with another style, or none, are passed over. Sections and rows keep the order in
// which the widgets stand in the object tree, which the tests rely on when they index rows.
QList<Section> sections_of(InfoDialog& dialog)
{
    QList<Section> sections;
    QWidget* content = dialog._scroll_area->widget();
    for (QObject* child : content->children()) {
        auto* section = qobject_cast<QWidget*>(child);
        // children() also lists objects that are not widgets, such as the content's layout.
        if (!section)
            continue;
        Section read;
        for (QLabel* label : section->findChildren<QLabel*>()) {
            if (label->property("style").toString() == QStringLiteral("title"))
                read.title = label->text();
            else if (label->property("style").toString() == QStringLiteral("content"))
                read.rows.append(label->text());
        }
        sections.append(read);
    }
    return sections;
}

QStringList titles(const QList<Section>& sections)
{
    QStringList all;
    for (const Section& section : sections)
        all.append(section.title);
    return all;
}

// Returns the first section with that title, or an empty one if there is none. Tests that index
// several rows therefore assert the row count first, so a missing section fails there and not in
// an access out of range.
Section section(const QList<Section>& sections, const QString& title)
{
    for (const Section& one : sections)
        if (one.title == title)
            return one;
    return {};
}

class InfoSections : public avlist_test::PanelTest {};

}  // namespace

TEST(InfoSectionsText, RealNumbersReadAsPythonPrintsThem)
{
    // Doubles, and float32 values widened as the engine's script form widens them.
    const double doubles[] = {0.0, -1.5, 100.0, 0.0001, 0.00001, 1e15, 1e16, 1.5e16, 123456789012345.6,
                              3.14159, -0.0, 6.0221e-23, 48000.0, 2.5e-5};
    const float floats[] = {25.0f, 29.97f, 23.976f, 59.94f, 0.1f, 1e-7f, 3e38f, 24.0f, 119.88f};
    QStringList values;
    QStringList mine;
    // to_chars writes the shortest digits that parse back to the same double, so Python receives
    // exactly the value real_text() got. The form need not match Python's: 100.0 goes out as "100"
    // and Python prints "100.0". No terminating zero is written, so the length comes from the
    // returned end pointer.
    auto shortest = [](double value) {
        char buffer[64];
        return QString::fromLatin1(buffer, int(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
    };
    for (double value : doubles) {
        values.append(shortest(value));
        mine.append(InfoDialog::real_text(value));
    }
    for (float value : floats) {
        // Widening happens before printing, so 29.97f is sent as 29.969999313354492 and not as
        // 29.97.
        values.append(shortest(double(value)));
        mine.append(InfoDialog::real_text(value));
    }
    // Python itself is the reference.
    QProcess python;
    // Arguments after the -c script go to the script, so negative values such as -1.5 are not
    // taken for options of Python. argv[0] is "-c" itself, hence the slice from 1.
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("import sys\nfor v in sys.argv[1:]: print(repr(float(v)))")};
    arguments.append(values);
    python.start(QStringLiteral("python3"), arguments);
    // This is also false when python3 cannot be started, so the test needs it on the path.
    ASSERT_TRUE(python.waitForFinished(30000));
    // The output ends with a newline, which would otherwise add an empty last entry and upset the
    // size check.
    const QStringList expected = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), mine.size());
    for (int at = 0; at < mine.size(); ++at)
        EXPECT_EQ(mine[at], expected[at]) << values[at].toStdString();
    EXPECT_EQ(InfoDialog::real_text(25.0f), "25.0");
    EXPECT_EQ(InfoDialog::real_text(29.97f), "29.969999313354492");
}

TEST(InfoSectionsText, RowsOfAHandMadeRecord)
{
    MediaFileInfo record;
    record.file = "a.wav";
    record.sourceURL = "/m/<b>a</b>.wav";
    record.fileSize = 1048576;
    record.offsetTime = -1500;
    record.fileType = MediaFileType::Audio;
    // The keys are given out of order and one value ends in blanks. The rows expected below are
    // sorted by byte, so "Encoder" with its capital comes before "album", and "A  " is trimmed to
    // "A".
    record.mateData = {{"title", "<img src=\"/etc/x.png\">T"}, {"Encoder", "E"}, {"album", "A  "}};
    record.xmlMateData = "\n<BWFXML>\n  <SCENE>4</SCENE>\n</BWFXML>\n";
    AudioTrack track;
    track.trackNumber = 1;
    // The list holds two copies of the track, so the second gets its own number only afterwards.
    record.audioTracks = {track, track};
    record.audioTracks[1].trackNumber = 2;
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    InfoDialog dialog(record, nullptr);
    // Named by its title, in the language in force and again after a switch.
    EXPECT_EQ(dialog.accessibleName(), QStringLiteral("Show Info"));
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog._title_label->text(), QString::fromUtf8("显示信息"));
    EXPECT_EQ(dialog.accessibleName(), QString::fromUtf8("显示信息"));
    // The language belongs to the whole process. It goes back to English before the sections are
    // read, since their titles are looked up in English.
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.accessibleName(), QStringLiteral("Show Info"));
    const QList<Section> sections = sections_of(dialog);
    // The record has no video track, so there is no "Video Tracks" section at all, not an empty
    // one.
    EXPECT_EQ(titles(sections), (QStringList{"General", "Audio Tracks", "Timecode", "Used Metadata",
                                             "Origin File Metadata", "Xml Metadata"}));
    const QStringList general = section(sections, "General").rows;
    ASSERT_EQ(general.size(), 14);
    EXPECT_EQ(general[3], "FileSize = 1048576");
    EXPECT_EQ(general[5], "FileType = MediaFileType.Audio");
    EXPECT_EQ(general[6], "FileUTI =") << "an empty value leaves no blank";
    EXPECT_EQ(general[9], "OffsetTime = -1500");
    EXPECT_EQ(general[12], "sourceURL = /m/<b>a</b>.wav");
    EXPECT_EQ(general[13], "mediaURL = /m/<b>a</b>.wav");
    const QStringList audio = section(sections, "Audio Tracks").rows;
    // Nine rows for each of the two tracks: rows 0 to 8 are the first track's and 9 to 17 the
    // second's. Row 8 is thus the last of track 1 and row 9 the first of track 2.
    ASSERT_EQ(audio.size(), 18);
    EXPECT_EQ(audio[8], "ChannelMuteMask = 0");
    EXPECT_EQ(audio[9], "TrackNumber = 2");
    EXPECT_EQ(section(sections, "Origin File Metadata").rows,
              (QStringList{"Encoder = E", "album = A", "title = <img src=\"/etc/x.png\">T"}));
    // The whole XML is a single row, with its inner, leading and trailing newlines kept, unlike
    // the trimmed tag values.
    EXPECT_EQ(section(sections, "Xml Metadata").rows, QStringList{QString::fromStdString(record.xmlMateData)});
    // Values from files never become markup; the row texts are selectable, the XML is not.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;  // the icons
        // A QLabel left at its default format guesses from the text and would render the <b> and
        // <img> in these values.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        // Both sides are truth values that must agree: a row such as "FileSize = 1048576" must
        // have exactly the mouse selection flag, and the XML label must not.
        if (label->property("style").toString() == QStringLiteral("content"))
            EXPECT_EQ(label->textInteractionFlags() == Qt::TextSelectableByMouse,
                      !label->text().contains("BWFXML"));
    }
}

TEST_F(InfoSections, EngineRecordsOfACameraClipAndATwoTrackRecording)
{
    keelwork_test::TempDir dir;
    // A two-track recording with container tags in mixed case (Matroska keeps "ALBUM" upper).
    const std::string recording = (dir / "two_tracks.mkv").string();
    // Each -map adds one input's stream to the output; without them ffmpeg would pick just one
    // audio stream and the file would have a single track.
    keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi", "-i", "sine=f=880:d=1", "-map", "0",
                           "-map", "1", "-metadata", "title=Take one", "-metadata", "album=Day 2", "-c:a",
                           "pcm_s16le", recording});
    const QString recording_path = QString::fromStdString(recording);
    import_and_wait(*sdk(), {media().mov, recording_path});

    InfoDialog camera(*sdk()->media_info(media().mov), nullptr);
    const QList<Section> camera_sections = sections_of(camera);
    // Only the first five titles are compared; sections that follow depend on the tags the clip
    // carries.
    EXPECT_EQ(titles(camera_sections).mid(0, 5),
              (QStringList{"General", "Video Tracks", "Audio Tracks", "Timecode", "Used Metadata"}));
    const QStringList video = section(camera_sections, "Video Tracks").rows;
    // Eight rows are one video track's worth, with the frame rate last.
    ASSERT_EQ(video.size(), 8);
    EXPECT_EQ(video[7], "FrameRate = 25.0");
    EXPECT_EQ(section(camera_sections, "Timecode").rows.at(0), "FileTC = 10:00:00:00");
    // The expected rate is built from the engine's own record, so this checks how it is shown and
    // not which value the engine read.
    EXPECT_EQ(section(camera_sections, "General").rows.at(10),
              "FrameRate = " + InfoDialog::real_text(sdk()->media_info(media().mov)->frameRate));
    camera.resize(600, 600);
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&camera, QStringLiteral("show_info_camera"))));

    const MediaInfoPtr record = sdk()->media_info(recording_path);
    InfoDialog sound(*record, nullptr);
    const QList<Section> sections = sections_of(sound);
    // The type follows the streams and not the container: an .mkv with sound only is shown as
    // audio.
    EXPECT_FALSE(titles(sections).contains("Video Tracks"));
    EXPECT_EQ(section(sections, "General").rows.at(5), "FileType = MediaFileType.Audio");
    const QStringList audio = section(sections, "Audio Tracks").rows;
    ASSERT_EQ(audio.size(), 18);
    // Only the names are compared here, as the values are the engine's. They prove that the second
    // track's rows begin at row 9.
    EXPECT_TRUE(audio[8].startsWith("ChannelMuteMask = "));
    EXPECT_TRUE(audio[9].startsWith("TrackNumber = "));
    // The tags in byte order of their keys, as the engine holds them.
    QStringList expected;
    // Trimmed as the dialog trims its rows, so a tag with an empty value is expected as "key =".
    for (const auto& [key, value] : record->mateData)
        expected.append(QString::fromStdString(key + " = " + value).trimmed());
    const QStringList tags = section(sections, "Origin File Metadata").rows;
    EXPECT_EQ(tags, expected);
    EXPECT_TRUE(tags.contains("ALBUM = Day 2") || tags.contains("album = Day 2")) << tags.join(", ").toStdString();
    EXPECT_TRUE(tags.contains("title = Take one")) << tags.join(", ").toStdString();
}
