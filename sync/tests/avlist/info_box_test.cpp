// The info texts of imported files, read back against ffprobe and stat.
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>

#include "avlist/av_item_mixin.h"
#include "avlistFixture.h"
#include "components/dot.h"
#include "utils.h"

namespace {

// The smallest host for the mixin: a bare widget whose only content is the info box. The record is
// stored before av_info_box() is called because the tests read the labels straight after
// construction, with no later update. setLayout() makes this widget the parent of the box's
// widgets, so they are deleted with it.
class Item : public QWidget, public AVItemMixin
{
public:
    explicit Item(MediaInfoPtr record)
    {
        media_info = std::move(record);
        setLayout(av_info_box());
    }

protected:
    QWidget* item_widget() override { return this; }
};

// The entry is written as ffprobe takes it, such as "stream=width", and the stream as a specifier:
// "v:0" is the first video stream, "a:0" the first audio stream.
std::string probe(const QString& file, const std::string& entry, const std::string& stream)
{
    return keelwork_test::ffprobeEntry(file.toStdString(), entry, stream);
}

using InfoBox = avlist_test::PanelTest;

}  // namespace

TEST(InfoTexts, AudioTimecodeRates)
{
    // Rates are matched to a known one and not just printed: 25.3 reads as 25.00fps. The number of
    // decimals differs by rate, as 48 gives 48.0fps but 47.952 gives 47.95fps. Zero reads the same
    // as a rate that is absent.
    const std::pair<double, const char*> cases[] = {
        {23.976, "23.98fps"}, {24, "24.00fps"},   {25, "25.00fps"},    {25.3, "25.00fps"},  {29.97, "29.97fps"},
        {30, "30.00fps"},     {47.952, "47.95fps"}, {48, "48.0fps"},   {59.94, "59.94fps"}, {95.904, "95.9fps"},
        {100, "100.0fps"},    {119.88, "119.88fps"}, {0, "fps not set"},
    };
    for (const auto& [fps, text] : cases)
        EXPECT_EQ(format_fps(fps), QString::fromLatin1(text)) << fps;
    EXPECT_EQ(format_fps(std::nullopt), QStringLiteral("fps not set"));
}

TEST_F(InfoBox, CameraAndRecorderRowsMatchTheFiles)
{
    const auto& media = bridge_test::media();
    import_and_wait(*sdk(), {media.mov, media.wav});

    Item camera(sdk()->media_info(media.mov));
    EXPECT_EQ(camera.file_tc_content_label->text(), QStringLiteral("10:00:00:00(25.00fps)"));
    EXPECT_EQ(camera.audio_tc_content_label->text(), QStringLiteral("No Audio-Timecode found"));
    // The dots repeat in colour what the texts say: one colour beside the timecode that was found,
    // the other beside the one that was not.
    EXPECT_EQ(camera.file_tc_dot->color, QColor("#0ACC6B"));
    EXPECT_EQ(camera.audio_tc_dot->color, QColor("#FE4843"));
    // Codec and size come from ffprobe, so the expected text follows the generated clip; only the
    // rate is fixed here.
    const QString video = QString::fromStdString(probe(media.mov, "stream=codec_name", "v:0")) + ","
                          + QString::fromStdString(probe(media.mov, "stream=width", "v:0")) + "x"
                          + QString::fromStdString(probe(media.mov, "stream=height", "v:0")) + ",25.00fps";
    EXPECT_EQ(camera.av_video_data().content, video);

    Item recorder(sdk()->media_info(media.wav));
    EXPECT_EQ(recorder.audio_tc_content_label->text(), QStringLiteral("10:00:01:00(25.00fps) on channel 2"));
    const InfoRow audio = recorder.av_audio_data();
    EXPECT_EQ(audio.status, InfoStatus::Success);
    EXPECT_EQ(audio.content, QString::fromStdString(probe(media.wav, "stream=codec_name", "a:0")) + ","
                                 + QString::fromStdString(probe(media.wav, "stream=channels", "a:0")) + "CH,16bit,"
                                 + QString::fromStdString(probe(media.wav, "stream=sample_rate", "a:0")) + "HZ");
    EXPECT_EQ(recorder.av_video_data().content, QStringLiteral("No Video found"));
    // The size is taken from the disk, and only the start of the line is compared, so the
    // duration's own value is left open.
    const auto bytes = std::filesystem::file_size(media.wav.toStdString());
    EXPECT_TRUE(recorder.av_basic_info()->text().startsWith(utils::formatted_file_size(double(bytes)) + " | Duration "));
}

// A file with its own timecode and LTC, the file's own preferred: each line shows the timecode
// it names.
TEST(InfoTexts, EachTimecodeLineShowsItsOwnTimecode)
{
    // The record is filled by hand, so no engine or import takes part. The two timecodes differ in
    // hour and frame, so a line that showed the other's value, or the preferred one twice, would
    // fail.
    auto record = std::make_shared<MediaFileInfo>();
    record->sourceURL = "/shoot/A001.mov";
    record->fileType = MediaFileType::Movie;
    record->frameRate = 25.0f;
    record->timeCode.fileTC = "01:00:00:00";
    record->timeCode.fileTcFPS = 25.0f;
    record->timeCode.audioTC = "02:00:00:10";
    record->timeCode.audioTcFPS = 25.0f;
    record->isPreferenceAudioTC = false;
    AudioTrack track;
    track.channelMuteMask = 2;
    record->audioTracks.push_back(track);

    Item item(record);
    EXPECT_EQ(item.file_tc_content_label->text(), QStringLiteral("01:00:00:00(25.00fps)"));
    EXPECT_EQ(item.audio_tc_content_label->text(), QStringLiteral("02:00:00:10(25.00fps) on channel 2"));
}
