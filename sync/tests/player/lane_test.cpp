// The lane's logic against a scripted mpv: property groups, loading, failed loads, rotation.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>
#include <sstream>
#include <spdlog/sinks/ostream_sink.h>

#include "app_log.h"
#include "bridgeFixture.h"
#include "common/track_options.h"
#include "player/player.h"

// Reaches the lane's private state and swaps its mpv for a script.
struct PlayerProbe {
    // The player owns the script from here on; a test that still needs it must keep a plain
    // pointer.
    static void script(Player& player, std::unique_ptr<MpvLane> lane) { player._mpv = std::move(lane); }
    static const QString& stage(const Player& p) { return p._rotation_stage; }
    static bool paused(const Player& p) { return p._paused; }
    static int volume(const Player& p) { return p._volume; }
    // The poll runs only while replies are awaited, so an active timer after the last reply means
    // that a request was left behind.
    static bool poll_running(const Player& p) { return p._property_reply_timer->isActive(); }
    static bool retry_running(const Player& p) { return p._rotation_retry_timer->isActive(); }
    static size_t outstanding(const Player& p) { return p._property_requests.size(); }
    static std::optional<bool> layout(const Player& p) { return p._loadfile_supports_playlist_index; }
    static int correction(const Player& p) { return p._rotation_correction; }
};

namespace {

// Records what the lane sends and answers nothing by itself. A reply exists only once a test has
// placed it, and it reaches the lane at the next poll, so the test sets the order and timing of
// replies.
class ScriptedMpv : public MpvLane {
public:
    struct Read {
        QString name;
        quint64 id;
    };
    void command_async(const QVariant& params) override { commands.append(params.toList()); }
    void set_property_async(const QString& name, const QVariant& value) override { writes.append({name, value}); }
    // A refused read is recorded like the others but returns its negative code at once, and no
    // reply follows. Names without an entry return 0 and count as accepted.
    int get_property_async(const QString& name, quint64 request_id) override
    {
        reads.push_back({name, request_id});
        return refused.value(name, 0);
    }
    // Taking removes the reply, so each is delivered once. An id without a reply gives an empty
    // map, which means that it is still awaited.
    QMap<QString, QVariant> take_property_reply(quint64 request_id) override { return replies.take(request_id); }

    // Answers the last read of name.
    void answer(const QString& name, const QVariant& value, int error = 0)
    {
        // Each orientation check reads the same names again, so the search runs from the newest
        // read. Older reads of that name stay unanswered.
        for (auto it = reads.rbegin(); it != reads.rend(); ++it) {
            if (it->name == name) {
                // The value is stored even with an error code, which lets a test show that the
                // value of a failed read is not used.
                replies[it->id] = {{"error", error}, {"value", value}};
                return;
            }
        }
        ADD_FAILURE() << "no read of " << name.toStdString();
    }
    // The command list also holds "stop" and "vf", so a load is found by its first word and not by
    // its place.
    QList<QVariantList> loads() const
    {
        QList<QVariantList> found;
        for (const QVariantList& command : commands) {
            if (!command.isEmpty() && command.first() == "loadfile") {
                found.append(command);
            }
        }
        return found;
    }
    // Gives an invalid variant when the name was never written, so a comparison with false or 0
    // does not pass by accident.
    QVariant last_write(const QString& name) const
    {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
            if (it->first == name) {
                return it->second;
            }
        }
        return {};
    }

    QList<QVariantList> commands;
    QList<QPair<QString, QVariant>> writes;
    std::vector<Read> reads;
    // Error codes by property name; they hold for later reads too until a test clears them.
    QMap<QString, int> refused;
    QHash<quint64, QMap<QString, QVariant>> replies;
};

// The loadfile signature with an index before the options. A lane that has read it sends -1 in
// that place.
const QVariantList index_layout{QVariantMap{
    {"name", "loadfile"},
    {"args", QVariantList{QVariantMap{{"name", "url"}}, QVariantMap{{"name", "flags"}}, QVariantMap{{"name", "index"}},
                          QVariantMap{{"name", "options"}}}}}};

// Collects the application log's lines while it lives.
class LogLines {
public:
    LogLines() : _sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(_out))
    {
        // Level and text only, without a time, so that expected lines can start with "info",
        // "warning" or "error".
        _sink->set_pattern("%l %v");
        app_log::logger()->sinks().push_back(_sink);
    }
    // Removes whichever sink is last, so collectors have to end in the reverse order of their
    // creation, with no other sink added in between.
    ~LogLines() { app_log::logger()->sinks().pop_back(); }
    QStringList lines()
    {
        app_log::logger()->flush();
        return QString::fromStdString(_out.str()).split('\n', Qt::SkipEmptyParts);
    }
    // Compares only the start of each line and counts from the creation of this object, so one
    // count can cover several loads.
    int count(const QString& start)
    {
        int n = 0;
        for (const QString& line : lines()) {
            n += line.startsWith(start) ? 1 : 0;
        }
        return n;
    }

private:
    // Has to stay declared before the sink, which writes into it: members are built in this order
    // and destroyed in reverse.
    std::ostringstream _out;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> _sink;
};

struct Lane {
    explicit Lane(bool video = true) : player(nullptr, video)
    {
        auto owned = std::make_unique<ScriptedMpv>();
        // Taken before ownership moves to the player. The pointer is valid only as long as the
        // player keeps this script.
        mpv = owned.get();
        PlayerProbe::script(player, std::move(owned));
    }
    // Answers the loadfile probe: this mpv takes an index.
    void probe()
    {
        // The answers are only queued here. The poll hands them over together, and a load that was
        // waiting for the probe goes out during that call.
        mpv->answer("command-list", index_layout);
        mpv->answer("mpv-version", "mpv 0.35.1");
        player.poll_mpv_property_replies();
    }
    // Answers the four reads of the latest orientation check.
    void check(const QVariantMap& decoded, const QVariantMap& output)
    {
        mpv->answer("video-dec-params", decoded);
        mpv->answer("video-out-params", output);
        mpv->answer("hwdec-current", "none");
        mpv->answer("mpv-version", "mpv 0.35.1");
        // All four answers have to be in place before this poll, as the group's callback runs only
        // when its last reply has come.
        player.poll_mpv_property_replies();
    }
    Player player;
    ScriptedMpv* mpv;
};

// Describes a file with a single h264 track and no sound, so loads made from it alone carry an
// empty audio graph.
MediaInfoPtr video_info(int rotation, int w, int h, int dw, int dh)
{
    auto info = std::make_shared<MediaFileInfo>();
    VideoTrack track;
    track.codecName = "h264";
    track.displayRotation = rotation;
    track.videoWidth = w;
    track.videoHeight = h;
    track.displayWidth = dw;
    track.displayHeight = dh;
    info->videoTracks.push_back(track);
    return info;
}

// The lanes follow the bridge, which needs the engine's folders of the test fixture.
class LaneProperties : public bridge_test::BridgeTest {};
class LaneLoading : public bridge_test::BridgeTest {};
class LaneErrors : public bridge_test::BridgeTest {};
class LaneRotation : public bridge_test::BridgeTest {};

}  // namespace

// Takes property groups through their whole life: each read gets an id, polling collects the
// replies, and the callback runs once when none is missing.
TEST_F(LaneProperties, GroupsCompleteOnceWithDefaultsAndInOrder)
{
    Lane lane(false);
    Player& p = lane.player;
    EXPECT_FALSE(PlayerProbe::poll_running(p));

    int calls = 0;
    p.request_mpv_properties({}, [&](const PropertyValues&) { ++calls; });
    EXPECT_TRUE(lane.mpv->reads.empty());
    EXPECT_FALSE(PlayerProbe::poll_running(p));

    // Every read refused: the callback runs at once with the defaults.
    lane.mpv->refused = {{"a", -8}, {"b", -8}};
    PropertyValues got;
    p.request_mpv_properties({{"a", 1}, {"b", "x"}}, [&](const PropertyValues& v) { got = v, ++calls; });
    // Still 1 after two requests, so the empty group before did not run its callback.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, (PropertyValues{{"a", 1}, {"b", "x"}}));
    EXPECT_FALSE(PlayerProbe::poll_running(p));
    lane.mpv->refused.clear();

    // Replies out of order; a failure keeps its default, a success without value gives null.
    p.request_mpv_properties({{"c", 1}, {"d", 2}, {"e", 3}}, [&](const PropertyValues& v) { got = v, ++calls; });
    EXPECT_EQ(lane.mpv->reads.back().id, 5u);  // ids 1..5, never reused
    EXPECT_TRUE(PlayerProbe::poll_running(p));
    lane.mpv->answer("e", 30);
    // The -1 comes with an error and must not reach the caller: c keeps its default of 1.
    lane.mpv->answer("c", -1, -10);
    p.poll_mpv_property_replies();
    // The replies to e and c are in, but d is missing, so the group still waits.
    EXPECT_EQ(calls, 1);
    lane.mpv->answer("d", QVariant());
    p.poll_mpv_property_replies();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(got, (PropertyValues{{"c", 1}, {"d", QVariant()}, {"e", 30}}));
    EXPECT_FALSE(PlayerProbe::poll_running(p));

    // A stop between the request and its reply: the reply is drained, the callback never runs.
    p.request_mpv_properties({{"f", 0}}, [&](const PropertyValues&) { ++calls; });
    // Stopping drops the callback but not the request. Its reply still has to be taken from mpv,
    // or the poll timer would go on running.
    p.stop_async();
    lane.mpv->answer("f", 1);
    p.poll_mpv_property_replies();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(PlayerProbe::outstanding(p), 0u);
    EXPECT_FALSE(PlayerProbe::poll_running(p));
}

// The first load has to wait until the lane knows which loadfile layout this mpv takes; later
// loads use the stored answer.
TEST_F(LaneLoading, ProbesOnceThenLoadsWithItsOptions)
{
    Lane lane;
    Player& p = lane.player;
    LogLines log;
    MediaFile file("/clips/a.mov", video_info(270, 1920, 1080, 0, 0));
    p.play_video_file_async(file, false, 4.0);
    // The requested position is reported at once, before any load command has gone out.
    EXPECT_EQ(p.current_time(), 4.0);
    EXPECT_TRUE(lane.mpv->loads().isEmpty());
    EXPECT_EQ(lane.mpv->last_write("mute"), QVariant(false));
    // The rotation is reset before anything else is written, so that a turn set for an earlier
    // file does not carry over.
    EXPECT_EQ(lane.mpv->writes.first(), (QPair<QString, QVariant>{"video-rotate", 0}));
    lane.mpv->answer("command-list", index_layout);
    lane.mpv->answer("mpv-version", "mpv 0.35.1");
    p.poll_mpv_property_replies();
    ASSERT_EQ(lane.mpv->loads().size(), 1);
    // The 270 degree rotation brings the cscale option, and the -1 is the index that the probed
    // layout asks for. Without track options the audio graph is sent empty.
    EXPECT_EQ(lane.mpv->loads().first(),
              (QVariantList{"loadfile", "/clips/a.mov", "replace", -1,
                            QVariantMap{{"cscale", "bilinear"}, {"lavfi-complex", ""}, {"start", "4.0"}}}));
    EXPECT_EQ(log.count("info mpv loadfile signature: mpv=mpv 0.35.1, signature=url/flags/index/options"), 1);

    // Known now: the next load goes out at once; a negative start is sent as 0.
    const size_t reads = lane.mpv->reads.size();
    p.play_audio_file_async(MediaFile("/clips/b.wav", nullptr), -3.0);
    EXPECT_EQ(lane.mpv->reads.size(), reads);
    EXPECT_EQ(p.current_time(), 0.0);
    // The lane's geometry is still the rotated file's: the scaler option stays.
    EXPECT_EQ(lane.mpv->loads().last(),
              (QVariantList{"loadfile", "/clips/b.wav", "replace", -1,
                            QVariantMap{{"cscale", "bilinear"}, {"lavfi-complex", ""}, {"start", "0.0"}}}));
    EXPECT_EQ(log.count("info mpv loadfile signature"), 1);
}

TEST_F(LaneLoading, AMutedPictureLoadsWithoutSoundWhateverItsGainsAndAloneWithIt)
{
    Lane lane;
    Player& p = lane.player;
    LogLines log;
    auto info = std::make_shared<MediaFileInfo>();
    // Rotation 0 keeps the scaler option out of the expected loads, which leaves the sound options
    // as the difference between them.
    info->videoTracks.push_back(video_info(0, 640, 360, 0, 0)->videoTracks.front());
    AudioTrack sound;
    sound.codecName = "pcm_s16le";
    sound.channelCount = 2;
    info->audioTracks.push_back(sound);
    const MediaFile file("/clips/cam.mov", info);
    TrackOptions options;
    options.audio_tracks()[file.filepath] = {AudioTrackOption{false, false, {0.5, 0.5}, {}}};

    // Muted, as on the timeline: mpv would time the picture by the silent track.
    p.play_video_file_async(file, true, 2.0, &options);
    lane.probe();
    ASSERT_EQ(lane.mpv->loads().size(), 1);
    // The gains would make a graph, but for a muted picture no audio track is selected and the
    // graph is sent empty.
    EXPECT_EQ(lane.mpv->loads().last(),
              (QVariantList{"loadfile", file.filepath, "replace", -1,
                            QVariantMap{{"aid", "no"}, {"lavfi-complex", ""}, {"start", "2.0"}}}));
    EXPECT_EQ(lane.mpv->last_write("mute"), QVariant(true));
    // A gain changed once the file is open neither brings a graph nor loads it again.
    p.on_file_loaded();
    // Changes the options the lane was loaded with and passes them again, as a moved gain slider
    // would. An audible file would need a new graph for this.
    options.audio(file.filepath)->first().channel_volumes = {0.25, 0.5};
    p.update_track_options(&options);
    EXPECT_EQ(lane.mpv->loads().size(), 1);
    EXPECT_EQ(log.count("info audio playback filter changed"), 0);
    EXPECT_EQ(lane.mpv->last_write("mute"), QVariant(true));

    // The same movie alone plays its own sound through its graph.
    p.play_video_file_async(file, false, 2.0, &options);
    ASSERT_EQ(lane.mpv->loads().size(), 2);
    // Uses the gain of 0.25 set above, so the change was not lost while the picture was muted. The
    // graph goes out without the closing semicolon that make_audio_filter writes.
    EXPECT_EQ(lane.mpv->loads().last(),
              (QVariantList{"loadfile", file.filepath, "replace", -1,
                            QVariantMap{{"lavfi-complex", "[aid1]pan=stereo|c0=0.25*c0+0.5*c1|c1=0.25*c0+0.5*c1[ao]"},
                                        {"start", "2.0"}}}));
    EXPECT_EQ(lane.mpv->last_write("mute"), QVariant(false));
}

// Both loads are asked for before the probe is answered. Only the later one may go out, and a
// probe that fails must not hold it back for good.
TEST_F(LaneLoading, SecondLoadDuringTheProbeWinsAndFailedProbeFallsBack)
{
    Lane lane(false);
    Player& p = lane.player;
    LogLines log;
    p.play_audio_file_async(MediaFile("/x/1.wav", nullptr));
    p.play_audio_file_async(MediaFile("/x/2.wav", nullptr));
    // Fails every read made so far, whatever its name, so both the layout and the version stay
    // unknown.
    for (const auto& read : lane.mpv->reads) {
        lane.mpv->replies[read.id] = {{"error", -10}, {"value", QVariant()}};
    }
    p.poll_mpv_property_replies();
    ASSERT_EQ(lane.mpv->loads().size(), 1);
    // The older layout has no index, so the options follow "replace" directly. No start was given,
    // so none is sent.
    EXPECT_EQ(lane.mpv->loads().first(),
              (QVariantList{"loadfile", "/x/2.wav", "replace", QVariantMap{{"lavfi-complex", ""}}}));
    EXPECT_EQ(log.count("error mpv loadfile signature unavailable: mpv=unknown, fallback=legacy"), 1);
    // The failed probe settles on false instead of staying empty.
    EXPECT_EQ(PlayerProbe::layout(p), false);
}

// A reported error is checked against mpv's playlist before the lane is cleared, since it may
// belong to a file that has already been replaced.
TEST_F(LaneErrors, ConfirmedErrorsClearTheLaneOnce)
{
    Lane lane(false);
    Player& p = lane.player;
    LogLines log;
    QSignalSpy failed(&p, &Player::playback_failed);
    p.on_playback_error(1, -13);  // no file: nothing is read
    EXPECT_TRUE(lane.mpv->reads.empty());

    struct Case {
        QVariant playlist;
        bool confirmed;
    };
    // Only a playlist holding entry 7 alone confirms an error for entry 7. With entry 8 beside it
    // a newer file is already there, and an unreadable playlist proves nothing. The confirmed case
    // comes last because the spy's count adds up over the cases.
    const Case cases[] = {
        {QVariant(), false},
        {QVariantList{QVariantMap{{"id", 8}}}, false},
        {QVariantList{QVariantMap{{"id", 7}}, QVariantMap{{"id", 8}}}, false},
        {QVariantList{"x"}, false},
        {QVariantList{QVariantMap{{"id", 7}}}, true},
    };
    for (const Case& c : cases) {
        p.play_audio_file_async(MediaFile("/x/missing.wav", nullptr), 1.0);
        // Sets the lane playing, so that the paused state checked after the loop can only come
        // from the error handling.
        p.play_async();
        p.on_playback_error(7, -13);
        lane.mpv->answer("playlist", c.playlist);
        p.poll_mpv_property_replies();
        EXPECT_EQ(failed.count(), c.confirmed ? 1 : 0) << c.playlist.toString().toStdString();
    }
    // The signal names its player, so a receiver of several lanes can tell which one failed.
    EXPECT_EQ(failed.first().first().value<Player*>(), &p);
    EXPECT_FALSE(p.media_file.has_value());
    EXPECT_TRUE(PlayerProbe::paused(p));
    EXPECT_EQ(p.current_time(), 0.0);
    EXPECT_EQ(lane.mpv->commands.last(), QVariantList{"stop"});
    EXPECT_EQ(log.count("error native media playback failed: path=/x/missing.wav, entry=7, error=-13"), 1);
}

// Follows a portrait file that mpv decodes unturned: the correction is written after the first
// check, and a second check has to see it in the output.
TEST_F(LaneRotation, CorrectionThenStable)
{
    Lane lane;
    Player& p = lane.player;
    LogLines log;
    p.play_video_file_async(MediaFile("/r/portrait.mov", video_info(90, 1920, 1080, 1080, 1920)));
    EXPECT_EQ(PlayerProbe::stage(p), "waiting");
    lane.probe();
    // The first orientation check starts only here, once the file is open; the load request alone
    // leaves the stage at "waiting".
    p.on_file_loaded();
    // Decoder ready, decoded 0: the correction 90 is written.
    lane.check(QVariantMap{{"w", 1920}, {"h", 1080}, {"rotate", 0}}, QVariantMap{});
    EXPECT_EQ(PlayerProbe::stage(p), "correction_pending");
    EXPECT_EQ(lane.mpv->last_write("video-rotate"), QVariant(90));
    // The timer brings the next check even if mpv reports no change of the output.
    EXPECT_TRUE(PlayerProbe::retry_running(p));
    p.on_video_reconfigured();  // the retry, early
    lane.check(QVariantMap{{"w", 1920}, {"h", 1080}, {"rotate", 0}},
               QVariantMap{{"w", 1920}, {"h", 1080}, {"dw", 1920}, {"dh", 1080}, {"rotate", 90}});
    // The output of 1920x1080 turned by 90 is 1080x1920, the display size of the file, so nothing
    // is left to correct.
    EXPECT_EQ(PlayerProbe::stage(p), "stable");
    EXPECT_EQ(log.count("info video rotation correction applied: path=/r/portrait.mov, sdk_rotation=90, "
                        "decoded_rotation=0, correction=90"),
              1);
    EXPECT_EQ(log.count("info video orientation check: path=/r/portrait.mov, mpv=mpv 0.35.1, sdk_rotation=90, "
                        "decoded_rotation=0, correction=90, output=1920x1080@90, display=1080x1920, hwdec=none, "
                        "fallback=False, matches=True"),
              1);
}

// Goes through the whole fallback: two mismatches lead to one reload with a filter, and a mismatch
// after that is logged and accepted, so the lane cannot reload forever.
TEST_F(LaneRotation, TwoMismatchesFallBackAndAThirdEndsIt)
{
    Lane lane;
    Player& p = lane.player;
    LogLines log;
    p.play_video_file_async(MediaFile("/r/turned.mov", video_info(90, 1920, 1080, 1080, 1920)), false, 2.0);
    lane.probe();
    p.set_volume(0.4);
    p.on_file_loaded();
    // The output rotation stays 0 whatever was decoded, so the picture remains 1920x1080 where
    // 1080x1920 is expected.
    auto check = [&](int decoded) {
        lane.check(QVariantMap{{"w", 1920}, {"h", 1080}, {"rotate", decoded}},
                   QVariantMap{{"w", 1920}, {"h", 1080}, {"dw", 1920}, {"dh", 1080}, {"rotate", 0}});
    };
    check(90);  // no correction needed, but the output stays landscape
    // The first mismatch only moves the stage on; the event below starts the second check.
    EXPECT_EQ(PlayerProbe::stage(p), "corrected");
    p.on_video_reconfigured();
    check(90);
    EXPECT_EQ(PlayerProbe::stage(p), "fallback_loading");
    // mpv's own turning is switched off because the filter now does all of it; both together would
    // turn the picture twice.
    EXPECT_EQ(lane.mpv->last_write("video-rotate"), QVariant("no"));
    // Copy modes bring decoded frames back to main memory, where a software filter such as
    // transpose can work on them.
    EXPECT_EQ(lane.mpv->last_write("hwdec"), QVariant("auto-copy-safe"));
    EXPECT_TRUE(lane.mpv->commands.contains(QVariantList{"vf", "add", "@sync-rotation:lavfi=[transpose=clock]"}));
    // The reload starts at the lane's position and not at the beginning of the file; the options
    // are the last argument in either layout.
    EXPECT_EQ(lane.mpv->loads().last().last().toMap().value("start"), "2.0");
    EXPECT_EQ(log.count("warning video rotation fallback enabled: path=/r/turned.mov, rotation=90, "
                        "filter=@sync-rotation:lavfi=[transpose=clock], hwdec=auto-copy-safe, reload_count=1"),
              1);
    p.on_video_reconfigured();  // ignored while the fallback reloads
    p.on_file_loaded();
    EXPECT_EQ(PlayerProbe::stage(p), "fallback_validating");
    // The volume of 0.4 is in force again after the reload, written as 40 on mpv's scale of 100.
    EXPECT_EQ(lane.mpv->last_write("volume"), QVariant(40));
    check(90);
    // The third mismatch ends in "stable" too, so this stage means that checking is over, not that
    // the picture is right. The log line tells the two apart.
    EXPECT_EQ(PlayerProbe::stage(p), "stable");
    EXPECT_EQ(log.count("error video rotation fallback validation failed: path=/r/turned.mov, output=1920x1080, "
                        "expected=1080x1920"),
              1);

    // The next file removes the filter and sets its own decoding mode.
    p.play_video_file_async(MediaFile("/r/next.mov", video_info(0, 640, 360, 0, 0)));
    // The filter is removed by its label. Left in place, it would turn this unrotated file as
    // well.
    EXPECT_TRUE(lane.mpv->commands.contains(QVariantList{"vf", "remove", "@sync-rotation"}));
    EXPECT_EQ(lane.mpv->last_write("hwdec"), QVariant("auto-safe"));
    EXPECT_EQ(PlayerProbe::stage(p), "waiting");
}

TEST_F(LaneRotation, WhatTheTransportAsksDuringTheFallbackReloadHolds)
{
    Lane lane;
    Player& p = lane.player;
    p.play_video_file_async(MediaFile("/r/turned.mov", video_info(90, 1920, 1080, 1080, 1920)), false, 2.0);
    lane.probe();
    p.on_file_loaded();
    // The reload has to begin while the lane plays; otherwise the pause below would change
    // nothing.
    p.play_async();
    auto check = [&] {
        lane.check(QVariantMap{{"w", 1920}, {"h", 1080}, {"rotate", 90}},
                   QVariantMap{{"w", 1920}, {"h", 1080}, {"dw", 1920}, {"dh", 1080}, {"rotate", 0}});
    };
    check();
    p.on_video_reconfigured();
    check();
    ASSERT_EQ(PlayerProbe::stage(p), "fallback_loading");
    // Paused and turned down while mpv reopens the file, playing when the reload began.
    p.pause_async();
    p.set_volume(0.3);
    p.on_file_loaded();
    EXPECT_EQ(PlayerProbe::stage(p), "fallback_validating");
    // The pause asked for last wins over the playing state at the start of the reload, both in the
    // lane and in what mpv is told.
    EXPECT_TRUE(PlayerProbe::paused(p));
    EXPECT_EQ(lane.mpv->last_write("pause"), QVariant(true));
    // The later volume counts in the same way: 0.3 becomes 30.
    EXPECT_EQ(PlayerProbe::volume(p), 30);
    EXPECT_EQ(lane.mpv->last_write("volume"), QVariant(30));
}

TEST_F(LaneRotation, ChecksRunOutAfterTwentyAndStaleRepliesAreIgnored)
{
    Lane lane;
    Player& p = lane.player;
    LogLines log;
    p.play_video_file_async(MediaFile("/r/odd.mov", video_info(0, 1920, 1080, 0, 0)));
    lane.probe();
    p.on_file_loaded();
    // Each pass answers one check with a size that does not fit. Between passes the lane's own
    // retry timer has to start the next check, as no event is sent here.
    for (int attempt = 1; attempt <= MPV_PROPERTY_MAX_RETRIES; ++attempt) {
        lane.check(QVariantMap{{"w", 1920}, {"h", 1088}}, QVariantMap{});  // never this file's size
        if (attempt < MPV_PROPERTY_MAX_RETRIES) {
            // The retry timer starts the next check.
            ASSERT_TRUE(PlayerProbe::retry_running(p)) << attempt;
            // Waiting this way keeps the event loop running, without which the timer could not
            // fire.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !PlayerProbe::retry_running(p); }, 10000));
        } else {
            // The last allowed attempt starts no further timer, so the checks stop by themselves.
            EXPECT_FALSE(PlayerProbe::retry_running(p));
        }
    }
    EXPECT_EQ(PlayerProbe::stage(p), "waiting");
    p.on_video_reconfigured();  // the next event finds the budget spent
    // The lane gives up with one error line instead of staying in "waiting".
    EXPECT_EQ(PlayerProbe::stage(p), "stable");
    EXPECT_EQ(log.count("error video orientation property retries exhausted: path=/r/odd.mov"), 1);

    // A check overtaken by a new file changes nothing; the new file starts from attempt 0.
    p.play_video_file_async(MediaFile("/r/new.mov", video_info(0, 1920, 1080, 0, 0)));
    p.on_file_loaded();
    const size_t reads = lane.mpv->reads.size();
    // The check of the previous file is still unanswered at this point, and its reads are the
    // newest ones, so the answers below go to that check.
    p.play_video_file_async(MediaFile("/r/newer.mov", video_info(0, 1920, 1080, 0, 0)));
    // Applied to the new file, a decoded rotation of 90 against a wanted 0 would give a correction
    // of 270. The correction of 0 below shows that the reply was dropped.
    lane.check(QVariantMap{{"w", 1920}, {"h", 1080}, {"rotate", 90}}, QVariantMap{});
    EXPECT_EQ(lane.mpv->reads.size(), reads);
    EXPECT_EQ(PlayerProbe::correction(p), 0);
    EXPECT_EQ(PlayerProbe::stage(p), "waiting");

    // An audio lane records the loaded path and runs no check.
    Lane audio(false);
    audio.player.play_audio_file_async(MediaFile("/a.wav", nullptr));
    audio.probe();
    // Taken after the loadfile probe, which audio lanes need as well, so that only reads of an
    // orientation check could raise it.
    const size_t audio_reads = audio.mpv->reads.size();
    audio.player.on_file_loaded();
    audio.player.on_video_reconfigured();
    EXPECT_EQ(audio.mpv->reads.size(), audio_reads);
}
