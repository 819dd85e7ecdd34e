// A visible player with its playback manager in a window of its own, on real libmpv lanes that
// make no sound, plus readers for what the lanes were told and what they show.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <sstream>
#include <spdlog/sinks/ostream_sink.h>

#include "app_log.h"
#include "components/button.h"
#include "common/media_locale.h"
#include "mpv/mpv_video_widget.h"
#include "mpv/mpvwidget.h"
#include "playbackFixture.h"
#include "player/player.h"
#include "player/player_sync_manager.h"

struct PlayerProbe {
    static int load_generation(const Player& p) { return p._load_generation; }
    static bool paused(const Player& p) { return p._paused; }
    static const std::optional<TrackOptions>& track_options(const Player& p) { return p._track_options; }
    static const QString& rotation_stage(const Player& p) { return p._rotation_stage; }
    static void fall_back(Player& p) { p.activate_video_rotation_fallback(); }
};

struct PlayerSyncManagerProbe {
    // The clock reading a held lane waits for and whether its seek has landed; absent if not held.
    static std::optional<std::pair<double, bool>> cue(const PlayerSyncManager& m, Player* lane)
    {
        const auto held = m._cues.constFind(lane);
        if (held == m._cues.constEnd())
            return std::nullopt;
        return std::make_pair(held->at, held->ready);
    }
};

namespace playback_test {

// Synchronous mpv access, for the tests only (the program uses the asynchronous calls).
inline void mpv_set(Player* p, const char* name, const QVariant& value)
{
    if (p->enable_video())
        static_cast<MpvVideoWidget*>(p->player())->set_property(name, value);
    else
        static_cast<MpvWidget*>(p->player())->set_property(name, value);
}

inline QVariant mpv_get(Player* p, const char* name)
{
    if (p->enable_video())
        return static_cast<MpvVideoWidget*>(p->player())->property(name);
    return static_cast<MpvWidget*>(p->player())->property(name);
}

// Whether mpv decodes an audio track of the lane's file.
inline bool decodes_audio(Player* p)
{
    for (const QVariant& track : mpv_get(p, "track-list").toList()) {
        const QVariantMap entry = track.toMap();
        if (entry.value("type").toString() == "audio" && entry.value("selected").toBool())
            return true;
    }
    return false;
}

class Rig {
public:
    Rig()
    {
        configure_media_locale();
        window.resize(640, 520);
        auto* layout = new QVBoxLayout(&window);
        player = new Player(&window);
        layout->addWidget(player);
        mpv_set(player, "ao", "null");
        manager = new PlayerSyncManager(player, &window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Silences the lanes made so far that have not been told yet.
    void quiet_lanes(const char* ao = "null")
    {
        for (size_t i = quieted; i < manager->audio_players.size(); ++i)
            mpv_set(manager->audio_players[i], "ao", ao);
        quieted = manager->audio_players.size();
    }

    QString label() const { return player->tc_label()->text(); }
    int page() const { return player->stacked_widget()->currentIndex(); }
    QImage frame() const { return static_cast<MpvVideoWidget*>(player->player())->grabFramebuffer(); }
    bool checked() const { return player->play_btn()->isChecked(); }

    QWidget window;
    Player* player = nullptr;
    PlayerSyncManager* manager = nullptr;
    size_t quieted = 0;
};

// The application log's lines written while it lives.
class LogLines {
public:
    LogLines() : _sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(_out))
    {
        _sink->set_pattern("%v");
        app_log::logger()->sinks().push_back(_sink);
    }
    ~LogLines() { app_log::logger()->sinks().pop_back(); }
    int count(const std::string& start)
    {
        app_log::logger()->flush();
        std::istringstream in(_out.str());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }
    std::string text()
    {
        app_log::logger()->flush();
        return _out.str();
    }

private:
    std::ostringstream _out;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> _sink;
};

// Frames of a "HH:MM:SS:FF" label at 25 fps; -1 for anything else.
inline int label_frames(const QString& label)
{
    const QStringList parts = label.split(':');
    if (parts.size() != 4)
        return -1;
    return ((parts[0].toInt() * 60 + parts[1].toInt()) * 60 + parts[2].toInt()) * 25 + parts[3].toInt();
}

}  // namespace playback_test
