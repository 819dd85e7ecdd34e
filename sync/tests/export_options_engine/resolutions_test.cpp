/*
 * Tests how the list of export resolutions is put together: sizes are collected from media
 * records, the smallest becomes the automatic one, and both are joined with the presets and a
 * custom entry. The first test runs that whole path on clips made with ffmpeg and imported through
 * the bridge, with ffprobe as an independent source of the expected sizes. The remaining tests
 * feed hand-made records and tables to one step at a time, and the last one checks a size against
 * the limits of an export target.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "bridgeFixture.h"
#include "export/resolutions.h"

namespace {

namespace fs = std::filesystem;
using keelwork_test::ffmpeg;

// Builds a record with one video track per entry, given as display width, display height, coded
// width and coded height. An empty list makes a record without video, like a sound file.
std::shared_ptr<MediaFileInfo> record(std::vector<std::array<int, 4>> tracks)
{
    auto info = std::make_shared<MediaFileInfo>();
    for (const auto& [display_width, display_height, video_width, video_height] : tracks) {
        VideoTrack track;
        track.displayWidth = display_width;
        track.displayHeight = display_height;
        track.videoWidth = video_width;
        track.videoHeight = video_height;
        info->videoTracks.push_back(track);
    }
    return info;
}

QStringList labels(const QList<ResolutionOption>& options)
{
    QStringList result;
    for (const auto& option : options) {
        result << option.label();
    }
    return result;
}

// The display size ffprobe reports: the coded size, turned by a 90 or 270 degree rotation.
QString ffprobe_size(const QString& path)
{
    const auto probe = keelwork_test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams",
                                                  "-of", "json", path.toStdString()});
    const QJsonObject stream =
        QJsonDocument::fromJson(QByteArray::fromStdString(probe.output)).object()["streams"].toArray()[0].toObject();
    int width = stream["width"].toInt();
    int height = stream["height"].toInt();
    for (const auto side : stream["side_data_list"].toArray()) {
        // The remainder treats both directions alike: -90 and 270 give 90 and swap the sides,
        // while 0 and 180 give 0 and leave them.
        if (std::abs(side.toObject()["rotation"].toInt()) % 180 == 90) {
            std::swap(width, height);
        }
    }
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

class Resolutions : public bridge_test::BridgeTest {};

TEST_F(Resolutions, ImportedSourcesGiveTheirDisplaySizesOnceAndTheSmallestIsAuto)
{
    keelwork_test::TempDir dir;
    // Makes a clip of a fifth of a second and returns its path even when ffmpeg fails. The failure
    // is only recorded here, because a fatal assertion cannot be used in a function that returns a
    // value.
    auto camera = [&](const std::string& name, const std::string& size) {
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=" + size + ":r=25:d=0.2", "-c:v", "mpeg4", "-timecode",
                            "01:00:00:00", (dir / name).string()}));
        return QString::fromStdString((dir / name).string());
    };
    // A quarter turn in the display matrix: ffmpeg writes it when copying, not when encoding.
    const QString landscape = camera("C_landscape.mov", "1280x720");
    // Only the turned copy is imported, not its landscape source, so 1280x720 must not turn up
    // among the sizes.
    EXPECT_TRUE(ffmpeg({"-i", landscape.toStdString(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                        (dir / "C_portrait.mov").string()}));
    // Two clips share 1920x1080 to test that sizes are listed once, and the WAV file checks that
    // media without a picture adds no size.
    const QStringList files = {
        camera("A_hd.mov", "1920x1080"),
        camera("B_uhd.mov", "3840x2160"),
        QString::fromStdString((dir / "C_portrait.mov").string()),
        bridge_test::media().plain_wav,
        camera("D_hd.mov", "1920x1080"),
    };
    SyncSdkWrapper bridge;
    import_and_wait(bridge, files);
    // The sound file has a record too, so there are five records but only three distinct sizes.
    ASSERT_EQ(bridge.media_infos().size(), 5u);

    // ffprobe's sizes, first occurrence of each, in the bridge's order (the order the engine
    // reported the files in).
    QStringList expected;
    for (const auto& [path, record] : bridge.media_infos()) {
        // The WAV file has no video stream to probe, so it is left out before ffprobe is asked.
        if (!path.endsWith(".wav") && !expected.contains(ffprobe_size(path))) {
            expected << ffprobe_size(path);
        }
    }
    // Compared as a set because the order depends on how the engine reported the files; the label
    // comparison below then checks the order.
    EXPECT_EQ(QSet<QString>(expected.begin(), expected.end()), (QSet<QString>{"1920x1080", "3840x2160", "720x1280"}));
    const auto sources = collect_source_resolutions(bridge.media_infos());
    EXPECT_EQ(labels(sources), expected);
    for (const auto& source : sources) {
        EXPECT_EQ(source.mode(), ResolutionMode::Source);
    }

    // The turned clip wins with 921,600 pixels against 2,073,600 for 1920x1080, and its sides stay
    // in display order.
    const auto automatic = choose_auto_resolution(sources);
    EXPECT_EQ(automatic, ResolutionOption(ResolutionMode::Auto, "Auto", 720, 1280));
    const auto options = build_resolution_options(automatic, sources, "Auto", "Source", "Custom");
    // One automatic entry, three sources, 22 presets and one custom entry.
    ASSERT_EQ(options.size(), 27);
    EXPECT_EQ(options[0], ResolutionOption(ResolutionMode::Auto, "Auto (720x1280)", 720, 1280));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(options[1 + i], ResolutionOption(ResolutionMode::Source, "Source (" + expected[i] + ")",
                                                   sources[i].width(), sources[i].height()));
    }
    // The presets follow the automatic entry and the three sources, so they fill rows 4 to 25.
    EXPECT_EQ(options.mid(4, 22), PRESET_RESOLUTIONS);
    // The custom entry starts out with the automatic size.
    EXPECT_EQ(options[26], ResolutionOption(ResolutionMode::Custom, "Custom", 720, 1280));
}

TEST(ResolutionSources, CountUsableDistinctSizesInImportOrder)
{
    EXPECT_TRUE(collect_source_resolutions().isEmpty());
    EXPECT_TRUE(collect_source_resolutions(std::vector<MediaInfoMap::Entry>{}).isEmpty());
    // A record without tracks and a null record are both passed over.
    EXPECT_TRUE(collect_source_resolutions({record({}), nullptr}).isEmpty());

    // Display 1920x0 falls back to the coded pair as a whole; nothing usable adds nothing.
    EXPECT_EQ(labels(collect_source_resolutions({record({{1920, 0, 1440, 1080}, {0, 0, -1, 720}})})),
              QStringList{"1440x1080"});
    // A display size of one file equal to the coded size of another is the same size; a turned
    // size is another one.
    const QList<MediaInfoMap::Record> records = {record({{1920, 1080, 1, 1}, {1920, 1080, 5, 5}}),
                                                 record({{0, 0, 1920, 1080}, {1080, 1920, 1920, 1080}})};
    // The first record gives 1920x1080 once, its coded sizes being ignored. The second falls back
    // to its coded 1920x1080, which is already listed, and then adds 1080x1920.
    EXPECT_EQ(labels(collect_source_resolutions(records)), (QStringList{"1920x1080", "1080x1920"}));
    // The map gives its values in its own order, as the list of the same records does.
    const std::vector<MediaInfoMap::Entry> map = {{"/b", records[1]}, {"/a", records[0]}};
    // The labels match those above although the records are swapped: /b already yields both sizes
    // and /a adds none.
    EXPECT_EQ(labels(collect_source_resolutions(map)), (QStringList{"1920x1080", "1080x1920"}));
    EXPECT_EQ(collect_source_resolutions(map), collect_source_resolutions({records[1], records[0]}));
}

TEST(ResolutionAuto, SmallestAreaWinsEarliestOnATie)
{
    const auto source = [](int width, int height) {
        return ResolutionOption(ResolutionMode::Source, "any", width, height);
    };
    // Each row lists the sources and the size expected to win. Sizes with a zero or negative side
    // are ignored, and 1920x1080 is used when none is left. Area decides, not width: 2000x100 has
    // 200,000 pixels and beats 640x480 with 307,200. A size and its turned twin tie, so the one
    // listed first stays.
    const struct {
        QList<ResolutionOption> sources;
        int width, height;
    } cases[] = {
        {{}, 1920, 1080},
        {{source(0, 100), source(640, -1)}, 1920, 1080},
        {{source(3840, 2160), source(1280, 720)}, 1280, 720},
        {{source(640, 480), source(2000, 100)}, 2000, 100},
        {{source(1920, 1080), source(1080, 1920)}, 1920, 1080},
        {{source(1080, 1920), source(1920, 1080)}, 1080, 1920},
        // Areas past 32 bits.
        {{source(100000, 100000), source(70000, 70000)}, 70000, 70000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_auto_resolution(c.sources), ResolutionOption(ResolutionMode::Auto, "Auto", c.width, c.height));
    }
    // Together with the first row of the table this pins the fallback to mode Auto, label "Auto"
    // and 1920x1080.
    EXPECT_EQ(choose_auto_resolution({}), FALLBACK_RESOLUTION);
}

TEST(ResolutionOptions, AutoSourcesPresetsAndCustom)
{
    const auto plain = build_resolution_options(FALLBACK_RESOLUTION, {});
    // Without sources there are one automatic entry, 22 presets and one custom entry. The texts
    // are the default arguments.
    ASSERT_EQ(plain.size(), 24);
    EXPECT_EQ(plain.front().label(), "Auto (1920x1080)");
    EXPECT_EQ(plain.back(), ResolutionOption(ResolutionMode::Custom, "Custom", 1920, 1080));

    // A source's own label and mode are not used; duplicates stay.
    const ResolutionOption odd(ResolutionMode::Preset, "whatever", 1280, 720);
    // Repeated sizes are removed when sources are collected, not here, so a caller that passes its
    // own list gets every entry back.
    const auto options = build_resolution_options(FALLBACK_RESOLUTION, {odd, odd}, "A", "S", "C");
    // The two equal sources both count: 1 + 2 + 22 + 1, which puts the custom entry at row 25.
    ASSERT_EQ(options.size(), 26);
    EXPECT_EQ(options[1], ResolutionOption(ResolutionMode::Source, "S (1280x720)", 1280, 720));
    EXPECT_EQ(options[2], options[1]);
    EXPECT_EQ(options[0].label(), "A (1920x1080)");
    EXPECT_EQ(options[25].label(), "C");
}

TEST(ResolutionValidation, PositiveSidesAndThePremiereLimit)
{
    using E = ResolutionValidationError;
    // No value in result means the size is accepted. The Premiere limit includes 10240x8192 and
    // applies to each side alone, so 10241x100 fails despite its small area. The target's letter
    // case does not matter but spaces do: " premiere" counts as another target and has no limit.
    // Sides must be positive for every target, and that comes first: 20000x0 is Invalid, not
    // PremiereLimit.
    const struct {
        const char* target;
        int width, height;
        std::optional<E> result;
    } cases[] = {
        {"premiere", 10240, 8192, std::nullopt},
        {"premiere", 10241, 8192, E::PremiereLimit},
        {"premiere", 10240, 8193, E::PremiereLimit},
        {"PREMIERE", 10241, 100, E::PremiereLimit},
        {"Premiere", 100, 8193, E::PremiereLimit},
        {" premiere", 20000, 20000, std::nullopt},
        {"premiere ", 20000, 20000, std::nullopt},
        {"fcpxml", 20000, 20000, std::nullopt},
        {"premiere", 20000, 0, E::Invalid},
        {"davinci", 0, 1080, E::Invalid},
        {"davinci", 1920, -1, E::Invalid},
    };
    for (const auto& c : cases) {
        // Names the failing row by its inputs, since all rows share the same assertion.
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(validate_resolution(c.target, c.width, c.height), c.result);
    }
    EXPECT_EQ(to_text(E::Invalid), "invalid");
    EXPECT_EQ(to_text(E::PremiereLimit), "premiere_limit");
}

}  // namespace
