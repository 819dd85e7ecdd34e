// The composition on a real sync result: lines and headers in order and level, bars where their
// segments lie, and header and channel edits written into the bridge's live track options.
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "common/configuration_manager.h"
#include "components/components.h"
#include "support/grabSupport.h"
#include "track/audio_channel.h"
#include "track/buttons.h"
#include "track/buttons_list_widget.h"
#include "track/tracks_composition.h"
#include "trackFixture.h"

namespace {

using track_test::shoot;

// Shows the composition at a fixed size, because bar positions and mouse clicks need real
// geometry. The constructor uses EXPECT: gtest's fatal ASSERT macros return from the function and
// cannot be used in a constructor. Tests that compare positions or order draw first, then call
// settle(), then read headers() and lines().
struct Scene {
    TracksComposition composition;

    explicit Scene(bool linear = false, QSize size = QSize(1141, 330)) : composition(linear)
    {
        composition.resize(size);
        composition.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&composition));
    }

    // Deferred deletions of a previous drawing done, layouts settled.
    void settle()
    {
        // processEvents() leaves DeferredDelete events posted at the same loop level alone, so
        // they are sent explicitly, and first, so that the layouts settle without the old widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QList<QWidget*> headers() const
    {
        QList<QWidget*> out;
        QLayout* layout = composition.left_list->layout();
        for (int i = 0; i < layout->count(); ++i) {
            out << layout->itemAt(i)->widget();
        }
        return out;
    }

    QList<TrackLine*> lines() const
    {
        QList<TrackLine*> out;
        QLayout* layout = composition.track_frame->layout();
        for (int i = 0; i < layout->count(); ++i) {
            out << qobject_cast<TrackLine*>(layout->itemAt(i)->widget());
        }
        return out;
    }

    // Searches the headers now in the layout by their text, such as "A1", and returns the first
    // match or null. Ask again after a redraw, since old headers may be gone.
    AudioButtons* audio_header(int number) const
    {
        for (QWidget* header : headers()) {
            auto* audio = qobject_cast<AudioButtons*>(header);
            if (audio && audio->name_button->text() == QStringLiteral("A%1").arg(number)) {
                return audio;
            }
        }
        return nullptr;
    }
};

// Callers must pass an audio or a video header, as anything that is not AudioButtons is read as
// VideoButtons.
QString header_text(QWidget* header)
{
    if (auto* audio = qobject_cast<AudioButtons*>(header)) {
        return audio->name_button->text();
    }
    return qobject_cast<VideoButtons*>(header)->name_button->text();
}

// A line's layout also holds its gaps, so items of other types are skipped and bar b matches
// segment b.
QList<track::Track*> bars_of(TrackLine* line)
{
    QList<track::Track*> out;
    for (int i = 0; i < line->layout()->count(); ++i) {
        if (auto* bar = qobject_cast<track::Track*>(line->layout()->itemAt(i)->widget())) {
            out << bar;
        }
    }
    return out;
}

const QList<AudioTrackOption>& audio_options(const QString& path)
{
    return SyncSdkWrapper::instance()->track_options().audio_tracks().at(path);
}

}  // namespace

TEST(Composition, LinesHeadersAndBarsFollowTheSyncResult)
{
    const SyncInfoPtr info = track_test::sync_shoot();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->videoSyncTracks.size(), 2u);
    ASSERT_EQ(info->audioSyncTracks.size(), 3u);
    Scene scene;
    scene.composition.set_tracks(*info);
    scene.settle();

    QStringList texts;
    for (QWidget* header : scene.headers()) {
        texts << header_text(header);
    }
    // Video lines are stacked in reverse, V2 above V1, so V1 lies next to A1.
    EXPECT_EQ(texts, QStringList({"V2", "V1", "A1", "A2", "A3"}));
    const QList<TrackLine*> lines = scene.lines();
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < 5; ++i) {
        // The two columns have different parents, so both y values are mapped to the composition
        // before they are compared.
        EXPECT_EQ(scene.headers()[i]->mapTo(&scene.composition, QPoint(0, 0)).y(),
                  lines[i]->mapTo(&scene.composition, QPoint(0, 0)).y())
            << i;
    }
    // Five lines of 35 plus 5 make 180; the frame is stretched to the scroll area's height where
    // that is larger.
    EXPECT_EQ(scene.composition.track_frame->height(), std::max(5 * 35 + 5, scene.composition.scroll->height()));

    // Each bar spans its segment's share of the list's width, gaps included.
    const qint64 duration = scene.composition.track_frame->duration();
    const double width = scene.composition.track_frame->width();
    const std::vector<const VectorSyncFileInfo*> tracks = {&info->videoSyncTracks[1], &info->videoSyncTracks[0],
                                                           &info->audioSyncTracks[0], &info->audioSyncTracks[1],
                                                           &info->audioSyncTracks[2]};
    for (int i = 0; i < 5; ++i) {
        const QList<track::Track*> bars = bars_of(lines[i]);
        ASSERT_EQ(bars.size(), static_cast<qsizetype>(tracks[i]->size()));
        for (qsizetype b = 0; b < bars.size(); ++b) {
            const SyncFileInfo& segment = (*tracks[i])[static_cast<size_t>(b)];
            // Positions are seconds in the result and milliseconds in the list. A start of 2.5 s
            // on a timeline of 10,000 ms and 1,000 pixels would give 1000 * 2500 / 10000 = 250.
            // Whole-pixel geometry explains the tolerance of 1.
            const double left = width * std::round(segment.startPos * 1000) / duration;
            const double right = width * std::round((segment.startPos + segment.length) * 1000) / duration;
            EXPECT_NEAR(bars[b]->x(), left, 1.0) << i << " " << segment.fileInfo->file;
            EXPECT_NEAR(bars[b]->x() + bars[b]->width(), right, 1.0) << i << " " << segment.fileInfo->file;
            EXPECT_EQ(bars[b]->accessibleName(), QString::fromStdString(segment.fileInfo->file));
        }
    }
    // Video records carry the thumbnail fitted into 35 x 20; audio records none.
    for (const TrackItemModel& item : scene.composition.track_frame->lines.first()) {
        ASSERT_TRUE(item.icon);
        EXPECT_EQ(item.icon->size(), QSize(35, 19));
    }
    EXPECT_FALSE(scene.composition.track_frame->lines.last().first().icon);

    const QImage grab = velmora_test::grabAndSave(&scene.composition, QStringLiteral("track_composition"));
    EXPECT_TRUE(velmora_test::hasContent(grab));
    // A result of no length draws nothing.
    SyncInfo empty;
    // The tracks are copied but the length is left as constructed, so it is the missing length,
    // not a lack of tracks, that empties the view. The list keeps its former duration.
    empty.videoSyncTracks = info->videoSyncTracks;
    scene.composition.set_tracks(empty);
    scene.settle();
    EXPECT_TRUE(scene.headers().isEmpty());
    EXPECT_TRUE(scene.lines().isEmpty());
    EXPECT_EQ(scene.composition.track_frame->duration(), duration);
}

TEST(Composition, GapsShowAsBandOrBoxes)
{
    const SyncInfoPtr info = track_test::sync_shoot();
    ASSERT_TRUE(info);
    for (bool linear : {false, true}) {
        SCOPED_TRACE(linear);
        Scene scene(linear);
        // Black behind the lines makes the gap's colour computable. The rule is appended so that
        // the composition's own style stays in force.
        scene.composition.setStyleSheet(scene.composition.styleSheet() +
                                        QStringLiteral(" TracksComposition { background: rgb(0, 0, 0); }"));
        scene.composition.set_tracks(*info);
        scene.settle();
        // Video line 1 starts later than the timeline: its leading gap.
        TrackLine* line = scene.lines()[1];
        const QList<track::Track*> bars = bars_of(line);
        ASSERT_GT(bars.first()->x(), 20);
        const QImage grab = velmora_test::grabAndSave(
            &scene.composition, linear ? QStringLiteral("track_composition_linear") : QStringLiteral("track_composition_normal"));
        const QPoint in_gap = line->mapTo(&scene.composition, QPoint(bars.first()->x() / 2, 15));
        const QColor gap = grab.pixelColor(in_gap);
        if (linear) {
            EXPECT_GE(gap.red(), 0x29);
            EXPECT_LE(gap.red(), 0x38);
            EXPECT_EQ(gap.red(), gap.blue());
        } else {
            // white at alpha 11 over black
            EXPECT_NEAR(gap.red(), 11, 2);
        }
    }
}

TEST(Composition, HeaderEditsGoIntoTheLiveTrackOptions)
{
    const SyncInfoPtr info = track_test::sync_shoot();
    ASSERT_TRUE(info);
    Scene scene;
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // Spied from before the drawing, so a write made while headers are built would show up in the
    // count.
    QSignalSpy announced(bridge, &SyncSdkWrapper::track_options_changed);
    scene.composition.set_tracks(*info);
    scene.settle();
    EXPECT_EQ(announced.count(), 0);  // drawing writes nothing

    AudioButtons* a1 = scene.audio_header(1);
    ASSERT_NE(a1, nullptr);
    QTest::mouseClick(a1->mute_button, Qt::LeftButton);
    EXPECT_EQ(announced.count(), 1);
    for (const QString& path : a1->sources()) {
        for (const AudioTrackOption& option : audio_options(path)) {
            EXPECT_TRUE(option.mute) << path.toStdString();
        }
    }
    auto* v1 = qobject_cast<VideoButtons*>(scene.headers()[1]);
    QTest::mouseClick(v1->btn, Qt::LeftButton);
    EXPECT_EQ(announced.count(), 2);
    for (const QString& path : v1->sources()) {
        EXPECT_TRUE(bridge->track_options().video_tracks().at(path).first().mute);
    }
    const QImage dimmed = velmora_test::grabAndSave(&scene.composition, QStringLiteral("track_composition_dimmed"));
    EXPECT_TRUE(velmora_test::hasContent(dimmed));
    QTest::mouseClick(v1->btn, Qt::LeftButton);
    EXPECT_FALSE(bridge->track_options().video_tracks().at(v1->sources().first()).first().mute);
}

TEST(Composition, ChannelRowsWriteEachOwnersOwnTrack)
{
    const SyncInfoPtr info = track_test::sync_shoot();
    ASSERT_TRUE(info);
    const track_test::Shoot& s = shoot();
    const auto r1 = track_test::segments_of(*info, s.recorder_1, false);
    const auto r2 = track_test::segments_of(*info, s.recorder_2, false);
    const auto r3 = track_test::segments_of(*info, s.recorder_3, false);
    ASSERT_FALSE(r1.empty());
    ASSERT_FALSE(r2.empty());
    ASSERT_FALSE(r3.empty());
    // Mask 2 is binary 10: bit 1, the second channel, is the muted one. The LTC checks below
    // depend on this.
    ASSERT_EQ(r2.front()->fileInfo->audioTracks.front().channelMuteMask, 2);

    Scene scene;
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    QSignalSpy announced(bridge, &SyncSdkWrapper::track_options_changed);
    // One line of two stereo files and the 4-channel LTC recorder.
    scene.composition.draw_line_with_track_items(VectorSyncFileInfo{*r1.front(), *r3.front(), *r2.front()}, 1,
                                                 MediaType::Audio);
    AudioButtons* header = scene.audio_header(1);
    ASSERT_NE(header, nullptr);
    const QList<Channel*> channels = header->channels();
    // The line gets as many channels as its widest file: two stereo files and one of four give 4.
    // Channels 1 and 2 have three owners; channel 3 has the LTC recorder as its single owner.
    ASSERT_EQ(channels.size(), 4);
    EXPECT_EQ(channels[0]->owners(), QStringList({s.recorder_1, s.recorder_3, s.recorder_2}));
    EXPECT_EQ(channels[2]->owners(), QStringList({s.recorder_2}));

    // Opening the popup builds the rows and writes nothing.
    QTest::mouseClick(header->name_button, Qt::LeftButton);
    ASSERT_TRUE(header->channels_widget()->isVisible());
    EXPECT_EQ(announced.count(), 0);
    const QList<ChannelWidget*> rows = header->channels_widget()->findChildren<ChannelWidget*>();
    ASSERT_EQ(rows.size(), 4);
    // Slider values of 0 to 100 are stored as 0 to 1, so 75 becomes 0.75. Three owners take the
    // write, with one announcement per owner.
    rows[0]->slider()->setValue(75);
    EXPECT_EQ(announced.count(), 3);
    EXPECT_DOUBLE_EQ(audio_options(s.recorder_1).front().channel_volumes[0], 0.75);
    EXPECT_DOUBLE_EQ(audio_options(s.recorder_3).front().channel_volumes[0], 0.75);
    EXPECT_DOUBLE_EQ(audio_options(s.recorder_2).front().channel_volumes[0], 0.75);

    // Channel 2 is the LTC of the third owner only: the first two are written, the LTC stays silent.
    const double ltc_before = audio_options(s.recorder_2).front().channel_volumes[1];
    announced.clear();
    for (int v : {51, 52, 53}) {
        rows[1]->slider()->setValue(v);
    }
    // Three steps times two written owners make 6. With the timecode owner included it would be 9.
    EXPECT_EQ(announced.count(), 6);
    EXPECT_DOUBLE_EQ(audio_options(s.recorder_1).front().channel_volumes[1], 0.53);
    EXPECT_DOUBLE_EQ(audio_options(s.recorder_3).front().channel_volumes[1], 0.53);
    EXPECT_DOUBLE_EQ(audio_options(s.recorder_2).front().channel_volumes[1], ltc_before);
    header->channels_widget()->hide();

    // The recorder's own line: its LTC row is muted while the setting is on, a slider without it.
    auto& settings = ConfigurationManager::instance().sync_settings;
    for (bool mute_timecode : {true, false}) {
        SCOPED_TRACE(mute_timecode);
        settings.set_mute_audio_timecode_enabled(mute_timecode);
        // Removes the earlier A1 as well; audio_header(1) returns the first match and would
        // otherwise find the old header.
        scene.composition.clear();
        scene.composition.draw_line_with_track_items(VectorSyncFileInfo{*r2.front()}, 1, MediaType::Audio);
        AudioButtons* own = scene.audio_header(1);
        ASSERT_NE(own, nullptr);
        // Built on the stack and not shown: the rows exist after construction. It goes away at the
        // end of the pass, before the next clear() removes the line whose channels it borrows.
        ChannelsWidget popup(own->channels(), own->name_button, nullptr);
        const QList<ChannelWidget*> own_rows = popup.findChildren<ChannelWidget*>();
        ASSERT_EQ(own_rows.size(), 4);
        // Unlike in the mixed line above, the timecode channel has no other owner here, so the
        // setting alone decides between a muted row and a slider.
        EXPECT_EQ(own_rows[1]->slider() == nullptr, mute_timecode);
        bool shows_muted = false;
        for (QLabel* label : own_rows[1]->findChildren<QLabel*>()) {
            shows_muted = shows_muted || label->text() == QStringLiteral("AudioTC(muted)");
        }
        EXPECT_EQ(shows_muted, mute_timecode);
    }
    // The configuration object is shared by the whole program, so the setting is put on again for
    // the tests that follow.
    settings.set_mute_audio_timecode_enabled(true);
}

TEST(Composition, PlayheadRelayAndSilentMoves)
{
    Scene scene;
    TracksListWidget* list = scene.composition.track_frame;
    list->set_duration(60000);
    const QString path = QStringLiteral("/m/a.mov");
    // A clip of 4,000 ms at 2,000 on the timeline, taken from 3,000 ms into a file of 10,000. It
    // covers file time 3,000 to 7,000 and timeline 2,000 to 6,000.
    list->add_line({TrackItemModel(QStringLiteral("a"), 4000, 2000, MediaType::Video, path, std::nullopt, QString(),
                                   3000, 10000)});
    // Same file and source range at 20,000: if this clip were chosen, file time 5,000 would land
    // at 22,000.
    list->add_line({TrackItemModel(QStringLiteral("a"), 4000, 20000, MediaType::Audio, path, std::nullopt, QString(),
                                   3000, 10000)});
    QSignalSpy progress(&scene.composition, &TracksComposition::progress_changed);
    QSignalSpy overall(&scene.composition, &TracksComposition::overall_progress_changed);
    QStringList order;
    QObject::connect(&scene.composition, &TracksComposition::progress_changed, [&] { order << "files"; });
    QObject::connect(&scene.composition, &TracksComposition::overall_progress_changed, [&] { order << "overall"; });

    scene.composition.set_progress(path, 0.5);  // 5,000 ms into the file: the first line's clip wins
    // 0.5 of 10,000 is 5,000; less the source in of 3,000 plus the start of 2,000 gives 4,000.
    EXPECT_DOUBLE_EQ(list->offset(), 4000);
    scene.composition.set_progress(path, 0.3);  // exactly its source in
    EXPECT_DOUBLE_EQ(list->offset(), 2000);
    // The source range is half open: 3,000 belongs to it, 7,000 does not. A position outside
    // leaves the playhead where it was.
    scene.composition.set_progress(path, 0.7);  // its end: outside every clip
    EXPECT_DOUBLE_EQ(list->offset(), 2000);
    scene.composition.set_progress(QStringLiteral("/elsewhere"), 0.5);
    EXPECT_DOUBLE_EQ(list->offset(), 2000);
    scene.composition.set_overall_progress(0.25);
    EXPECT_DOUBLE_EQ(list->offset(), 15000);
    // Moves made from code emit nothing, so a receiver that answers these signals with
    // set_progress() cannot start a loop.
    EXPECT_EQ(progress.count() + overall.count(), 0);

    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(list->width() / 2, 20));
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(list->width() / 2, 20));
    // Press and release together give one pair of signals, the file positions first.
    EXPECT_EQ(order, QStringList({"files", "overall"}));
    EXPECT_NEAR(overall.at(0).at(0).toDouble(), 0.5, 0.001);
    const FilesProgress files = progress.at(0).at(0).value<FilesProgress>();
    // Both clips share one path, so there is one entry. The middle is 30,000 ms, outside 2,000 to
    // 6,000 and 20,000 to 24,000, which is reported as false with -1.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(*files.find(path), (FileProgress{false, -1}));
}

TEST(Composition, ColumnsScrollTogether)
{
    Scene scene(false, QSize(800, 200));
    scene.composition.track_frame->set_duration(1000);
    for (int i = 0; i < 12; ++i) {
        scene.composition.draw_line_with_track_items(QList<TrackLineItem>{}, i + 1, MediaType::Audio);
    }
    scene.settle();
    EXPECT_EQ(scene.composition.left_list->height(), 12 * 35 + 15);
    QScrollBar* right = scene.composition.scroll->verticalScrollBar();
    QScrollBar* left = scene.composition.left_scroll->verticalScrollBar();
    QWidget* viewport = scene.composition.left_scroll->viewport();
    const QPoint at(40, 40);
    // An angle delta of -120 is one wheel notch down. Sent to the left viewport, it must move the
    // right column too.
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    ASSERT_GT(left->value(), 0);
    EXPECT_EQ(right->value(), left->value());
    right->setValue(40);
    EXPECT_EQ(left->value(), 40);
}

TEST(Composition, ThumbnailsFallBackToTheDefaultPicture)
{
    const QPixmap fallback(QStringLiteral(":/images/video_default.png"));
    MediaFileInfo none;
    EXPECT_EQ(TracksComposition::_get_video_icon(none).size(), fallback.size());
    MediaFileInfo short_buffer;
    short_buffer.imageWidth = 360;
    short_buffer.imageHeight = 200;
    // Ten rows of 200: 14,400 bytes where 360 * 200 * 4 = 288,000 are needed. A buffer shorter
    // than the stated size yields the fallback instead of a picture.
    short_buffer.imageData.assign(360 * 4 * 10, 0xff);
    EXPECT_EQ(TracksComposition::_get_video_icon(short_buffer).size(), fallback.size());
    MediaFileInfo wide;
    wide.imageWidth = 360;
    wide.imageHeight = 200;
    wide.imageData.assign(360 * 200 * 4, 0x80);
    // Scaled with its aspect ratio: a width of 35 gives 35 * 200 / 360 = 19.4, so 19. A height of
    // 20 would need a width of 36.
    EXPECT_EQ(TracksComposition::_get_video_icon(wide).size(), QSize(35, 19));
}

TEST(ReferenceLayout, PlacesSegmentsRelativeToTheReference)
{
    auto segment = [](double start, double length) {
        SyncFileInfo s;
        s.startPos = start;
        s.length = length;
        return s;
    };
    Scene scene;
    const SyncFileInfo reference = segment(10, 60);
    // The reference runs from 10 to 70. A segment from 5 to 25 loses the 5 seconds before it and
    // becomes 0 with length 15. One from 50 to 80 becomes 40 with length 20, ending with the
    // reference.
    const struct {
        double start, length, new_start, new_length;
    } cases[] = {{5, 20, 0, 15}, {20, 10, 10, 10}, {50, 30, 40, 20}, {10, 5, 0, 5}, {40, 30, 30, 30}, {5, 80, 0, 75}};
    for (const auto& c : cases) {
        const auto [start, length] = scene.composition._calculate_location_info(reference, segment(c.start, c.length));
        EXPECT_DOUBLE_EQ(start, c.new_start);
        EXPECT_DOUBLE_EQ(length, c.new_length);
    }

    const SyncInfoPtr info = track_test::sync_shoot();
    ASSERT_TRUE(info);
    // The third video line is empty and still gets its header, V3.
    const VectorSyncFileInfos video = {info->videoSyncTracks[0], info->videoSyncTracks[1], {}};
    const auto lines = track_test::captured_lines([&] {
        scene.composition.draw_tracks_from_reference_av_file(info->videoSyncTracks[0].front(), video,
                                                            info->audioSyncTracks);
    });
    // Video lines are drawn from the last index to the first, which puts V3 on top; audio lines
    // print nothing.
    EXPECT_EQ(lines, std::vector<std::string>({"draw tracks  2", "draw tracks  1", "draw tracks  0"}));
    scene.settle();
    QStringList texts;
    for (QWidget* header : scene.headers()) {
        texts << header_text(header);
    }
    EXPECT_EQ(texts, QStringList({"V3", "V2", "V1", "A1", "A2", "A3"}));
    // The timeline is as long as the reference segment, in whole milliseconds, not as long as the
    // whole sync result.
    EXPECT_EQ(scene.composition.track_frame->duration(),
              std::llround(info->videoSyncTracks[0].front().length * 1000));
    for (const auto& line : scene.composition.track_frame->lines) {
        for (const TrackItemModel& item : line) {
            // In this layout each item starts at the beginning of its source, and the file path
            // doubles as the segment id.
            EXPECT_EQ(item.source_in, 0);
            EXPECT_EQ(item.segment_id, item.file_path);
            EXPECT_GE(item.duration, 0);
        }
    }
}
