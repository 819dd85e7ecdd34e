// The program's one gateway to the sync engine. Every engine call goes through the bridge, and
// every change of engine state reaches the views as one of its signals.
//
// Threads:
// - The bridge lives on the GUI thread. The import callbacks, on the engine's worker threads,
//   queue their news; the GUI thread emits imported_number, imported, import_finished and
//   files_changed from it in the order the engine reported it, a run of them per turn of its
//   event loop (one posted event per run, not one per file and receiver). The exports run on
//   the export jobs' threads. Connect every receiver with a context object on the GUI thread.
// - _engine_lock serialises the bridge's engine calls (an export for its whole run). The GUI
//   thread never waits behind an export: while one runs (from the moment its job is started,
//   see hold_for_export), every command that needs the engine is refused on the GUI thread,
//   does nothing and emits engine_busy; its views stay as they were. Every
//   engine call made while an import batch runs (a command, sync, settings push, removal,
//   export or the next import) waits for the batch's finish callback; cancel_import_files
//   never waits. The import signals reach their receivers on the GUI thread while the batch
//   may still run: a receiver of imported or imported_number that makes such a call holds the
//   GUI thread (and the news after it) until the batch has ended.
// - _media_infos_lock guards the imported files, the import counters and the sync result
//   pointer; it is never held while a signal is emitted or the engine runs, so a receiver may
//   call media_info(), media_infos() or state() from any thread.
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "SyncSDK.h"
#include "common/media_info_map.h"
#include "common/track_options.h"

class ConfigurationManager;

namespace common {

// Sync-method numbers, equal to the engine's: the bridge passes them to the engine unchanged.
namespace SyncType {
inline constexpr int TimeCode = 0;
inline constexpr int TimeCodeAndDateTime = 1;
inline constexpr int TimeCodeAndUserBits = 2;
inline constexpr int TimeCodeAndSoundRoll = 3;
}  // namespace SyncType

// What the program can show.
enum class SyncState : int {
    Default = 0,   // no file imported
    Imported = 1,  // files imported, no usable sync result
    Synced = 2,    // a sync result of non-zero length
};

}  // namespace common

using MediaInfoPtr = std::shared_ptr<const MediaFileInfo>;
using MediaInfoList = QList<MediaInfoPtr>;
using SyncInfoPtr = std::shared_ptr<const SyncInfo>;
using TrackOptionsPtr = std::shared_ptr<TrackOptions>;

// One placed segment of the sync result: the segment (kept alive with the result it belongs
// to), whether it lies on a video track, and the index of its track within its kind.
struct SyncSegment {
    std::shared_ptr<const SyncFileInfo> segment;
    bool video = false;
    int track = 0;
};

class SyncSdkWrapper : public QObject {
    Q_OBJECT

public:
    // The process's bridge, made on the first call (on the GUI thread, at start-up, after
    // SetAppSupportPath and the configuration manager).
    static SyncSdkWrapper* instance();

    // Makes an engine of its own and pushes the stored sync settings to it. The program uses
    // instance(); a bridge of its own is for tests.
    SyncSdkWrapper();
    ~SyncSdkWrapper() override;

    // Settings and state.
    void set_settings(const SyncSetting& settings);
    common::SyncState state() const;
    void reset_sync_info();
    bool signal_visible() const { return _signal_visible; }
    void set_signal_visible(bool visible);

    // Imported files and the last sync result.
    MediaInfoPtr media_info(const QString& path) const;  // throws std::out_of_range when absent
    std::vector<MediaInfoMap::Entry> media_infos() const;  // in the order first imported
    SyncInfoPtr sync_info() const;

    // Import and removal.
    void import_file(const QString& file);
    void import_files(const QStringList& files);
    void cancel_import_files();
    // Cancels a running batch and returns once its workers have ended; for the program's end.
    void stop_import_and_wait();
    // The files the engine refused in the last batch, each with the engine's reason, in the
    // order refused; filled as the batch goes, complete at import_finished.
    QList<std::pair<QString, QString>> refused_files() const;
    void remove_files(const QStringList& files);
    // For tests and benchmarks: registers hand-made records (sourceURL set) with the engine as
    // an import would, without probing, and keeps them as imported. Emits nothing.
    void inject_for_testing(const std::vector<std::shared_ptr<MediaFileInfo>>& records);

    // Sync run and conflict resolution.
    enum class Resolution {
        Resolved,     // every conflicting file is in a new group or one it does not collide with
        FilesStayed,  // some had to stay in their group: no group number is left above the highest
        Refused,      // an export is being written: nothing was done (engine_busy emitted)
    };
    Resolution resolveIffy(const MapIffyGroups& iffy_files);
    void sync_simple();
    void sync(int sync_type, double fps = 25, bool is_auto_set_group = false, bool is_linear_time_mode = false,
              bool is_keep_camera_audio = false);
    void cancel_sync();
    int sync_type() const { return _sync_type; }
    void set_sync_type(int type) { _sync_type = type; }
    double fps() const { return _fps; }
    void set_fps(double fps) { _fps = fps; }
    bool is_auto_set_group() const { return _is_auto_set_group; }
    void set_is_auto_set_group(bool b) { _is_auto_set_group = b; }
    bool is_linear_time_mode() const { return _is_linear_time_mode; }
    void set_is_linear_time_mode(bool b) { _is_linear_time_mode = b; }
    bool is_keep_camera_audio() const { return _is_keep_camera_audio; }
    void set_is_keep_camera_audio(bool b) { _is_keep_camera_audio = b; }

    // Exports, called from an export job's worker thread. On failure reason (when given)
    // receives the engine's words for it, e.g. "write: No space left on device".
    bool save_as_aaf(const QString& file_path, double frame_rate, bool is_df, int aaf_type, QString* reason = nullptr);
    int save_as_xml(const QString& file_path, double fps, int width, int height, int audio_rate, bool is_df, int type,
                    bool include_synced_clips, QString* reason = nullptr);
    int save_as_fcp_xml(const QString& file_path, double fps, int width, int height, int audio_rate, bool is_df,
                        bool is_interlaced_scanning, int version, bool include_synced_clips,
                        QString* reason = nullptr);
    int save_as_davinci(const QString& file_path, double fps, int width, int height, int audio_rate, bool is_df,
                        bool is_interlaced_scanning, bool include_synced_clips, QString* reason = nullptr);

    // An export is under way from the moment the GUI thread starts its job (which holds the
    // returned token until it ends) or an export call begins, until both are over.
    std::shared_ptr<void> hold_for_export();
    bool export_running() const { return _exports_running.load() > 0; }
    // For a command about to change state of its own first: true (and engine_busy emitted)
    // when it must not run now because an export writes. Off the GUI thread always false.
    bool refuse_while_exporting();

    // File commands. The signals name only the paths whose record took the change; the
    // commands that can be refused return the refused paths.
    void create_group(const QString& path);
    void create_groups(const QStringList& paths);
    void off_group_ids(const QStringList& paths);
    QStringList set_group_ids(const QStringList& paths, int group_id);
    void set_prefer_audio_tcs(const QStringList& paths, bool prefer);
    QStringList set_offset_times(const QStringList& paths, qint64 offset_ms, int offset_type);
    // Returns the paths that gave no timecode; they keep the one found at import.
    QStringList read_audio_tcs(const QStringList& paths, double fps, int track_id, int channel_id, int offset);
    void notify_read_audio_tc();

    // Track options: one object for the process, edited in place by the track view.
    void select_file(const QVariant& item);
    TrackOptions& track_options() { return *_track_options; }
    void raise_track_options_changed();
    void update_track_options(const SyncInfo& sync_info);

    // Sync segments and frame rate. Both indexes throw std::logic_error without a sync result.
    std::map<QString, SyncSegment> sync_segments() const;
    std::map<QString, std::shared_ptr<const SyncFileInfo>> sync_file_infos() const;
    double safe_media_fps(const MediaFileInfo& media_info) const;

signals:
    void imported(const MediaInfoList& records);
    void imported_number(int count);
    void import_finished(const QStringList& paths);
    // import_files was refused (an export is being written): no batch ran, none will finish.
    void import_refused();
    void file_removed(const QStringList& paths);
    void files_changed();
    void prefer_audio_tc_changed(const QStringList& paths, bool prefer);
    void group_off(const QStringList& paths);
    void new_group_created(const QStringList& paths);
    void group_id_set(const QStringList& paths, int group_id);
    void export_succeed(const QVariant& value);
    void sync_succeed(const SyncInfoPtr& sync_info);
    void sync_failed(const SyncInfoPtr& sync_info);
    void file_selected(const QVariant& item);
    void track_options_changed(const TrackOptionsPtr& track_options);
    void offset_changed(const QStringList& paths, qint64 offset_ms, int offset_type);
    void read_audio_tc_clicked();
    void read_audio_tc_succeed(const QStringList& paths);
    void sync_info_reseted();
    void signal_visible_changed(bool visible);
    // A command on the GUI thread was refused because an export is being written.
    void engine_busy();

private:
    // Runs call on the engine under _engine_lock once no import batch runs.
    template <typename Call>
    auto engine_call(Call&& call);
    void wait_for_batch_end();
    void on_imported(const MediaInfoPtr& info);
    void on_finished(double started_at);
    // One piece of news of the running batch: a file handled (its count, its record or none
    // when refused) or the batch's end (the paths it stored).
    struct ImportNews {
        int number = 0;
        MediaInfoPtr record;
        bool end = false;
        QStringList stored;
    };
    // From any thread: queued for the GUI thread, which is woken once per run of news.
    void queue_news(ImportNews news);
    // On the GUI thread: emits the news queued when it starts, then leaves the rest for the
    // next turn of the event loop, so that painting and timers keep their turns.
    void emit_queued_news();
    void set_sync_info(SyncInfoPtr info);
    // The paths whose record now satisfies holds; the others go to refused.
    template <typename Holds>
    QStringList paths_holding(const QStringList& paths, Holds&& holds, QStringList& refused) const;

    static SyncSdkWrapper* _instance;
    static QVariant _selected_file;
    static TrackOptionsPtr _track_options;

    mutable std::mutex _media_infos_lock;
    std::mutex _engine_lock;
    std::mutex _batch_lock;
    std::condition_variable _batch_ended;
    bool _batch_running = false;  // guarded by _batch_lock

    std::unique_ptr<SyncSDK> _sync_sdk;
    ConfigurationManager& _configuration_manager;
    std::atomic<int> _sync_type{common::SyncType::TimeCode};
    std::atomic<double> _fps{25};
    std::atomic<bool> _is_auto_set_group{false};
    std::atomic<bool> _is_linear_time_mode{false};
    std::atomic<bool> _is_keep_camera_audio{false};
    std::atomic<int> _exports_running{0};
    SyncInfoPtr _sync_info;    // guarded by _media_infos_lock; replaced on the GUI thread only
    MediaInfoMap _media_infos;  // guarded by _media_infos_lock
    bool _signal_visible = true;
    int _imported_count = 0;    // guarded by _media_infos_lock
    QStringList _imported_files;  // guarded by _media_infos_lock
    QList<std::pair<QString, QString>> _refused_files;  // guarded by _media_infos_lock
    std::mutex _news_lock;
    std::deque<ImportNews> _news;  // guarded by _news_lock
    bool _news_posted = false;     // guarded by _news_lock: a call of emit_queued_news is due
};

// The process's bridge: SyncSdkWrapper::instance().
SyncSdkWrapper* sdk();

Q_DECLARE_METATYPE(MediaInfoPtr)
Q_DECLARE_METATYPE(SyncInfoPtr)
Q_DECLARE_METATYPE(TrackOptionsPtr)
