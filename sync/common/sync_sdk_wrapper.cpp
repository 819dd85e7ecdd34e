/*
 * Bridges the Qt program and the sync engine: commands go in as method calls, and results come out
 * as signals and stored records. Most engine calls pass through engine_call, which lets one run at
 * a time and first waits for a running import batch. During a batch the engine's callbacks store
 * records and queue news, and an event on this object's thread turns the news into signals.
 * _media_infos_lock guards the records, the sync result and the import lists; it is released
 * before engine calls and signals. While an export runs, commands from this object's own thread
 * are refused instead of waiting.
 */
#include "common/sync_sdk_wrapper.h"

#include <QLocale>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "common/log.h"

namespace {

// Diagnostic lines go to standard output, not to the application log.
void print_line(const QString& line)
{
    // Flushed after each line, because output to a pipe or file is otherwise held back until the
    // buffer fills.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString python_bool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The steady clock has no fixed starting date, so just the difference of two readings means
// something; changes of the system time do not disturb it.
double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps the order of the paths and hands them over as UTF-8, whatever the system's own encoding
// is.
std::vector<std::string> to_std(const QStringList& paths)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) {
        out.push_back(path.toStdString());
    }
    return out;
}

// The engine looks for the AAF library below the executable's folder, never in the working
// folder; on Linux it finds "libcom-api.so" there without a path.
std::string aaf_library_path()
{
#if defined(Q_OS_WIN)
    return "./AAFCOAPI.dll";
#elif defined(Q_OS_MACOS)
    return "./libcom-api.dylib";
#else
    return {};
#endif
}

// Signal arguments that cross threads in a queued connection are copied by Qt, which needs their
// types registered. The constructor does this before a batch can start.
void register_meta_types()
{
    qRegisterMetaType<MediaInfoPtr>("MediaInfoPtr");
    qRegisterMetaType<MediaInfoList>("MediaInfoList");
    qRegisterMetaType<SyncInfoPtr>("SyncInfoPtr");
    qRegisterMetaType<TrackOptionsPtr>("TrackOptionsPtr");
}

}  // namespace

SyncSdkWrapper* SyncSdkWrapper::_instance = nullptr;
QVariant SyncSdkWrapper::_selected_file;
// Created once and then rebuilt in place, so receivers that keep the pointer see later changes.
TrackOptionsPtr SyncSdkWrapper::_track_options = std::make_shared<TrackOptions>();

// The first call creates the object without a lock and ties it to the calling thread. That has to
// be the GUI thread: queued signals are emitted there, and refuse_while_exporting compares against
// it.
SyncSdkWrapper* SyncSdkWrapper::instance()
{
    if (!_instance) {
        _instance = new SyncSdkWrapper();
    }
    return _instance;
}

SyncSdkWrapper* sdk()
{
    return SyncSdkWrapper::instance();
}

SyncSdkWrapper::SyncSdkWrapper()
    : QObject(nullptr),
      _sync_sdk(std::make_unique<SyncSDK>(aaf_library_path())),
      _configuration_manager(ConfigurationManager::instance())
{
    register_meta_types();
    // The lock is needed because the engine may report a refused file from a worker while another
    // thread reads the list.
    _sync_sdk->setImportRefusalCallback([this](const std::string& path, const std::string& reason) {
        std::lock_guard<std::mutex> lock(_media_infos_lock);
        _refused_files.append({QString::fromStdString(path), QString::fromStdString(reason)});
    });
    // The stored options are copied into the members as well, so that sync_simple has values to
    // work with before the first sync().
    const common::SyncSettings& stored = _configuration_manager.sync_settings;
    _is_auto_set_group = stored.auto_set_groups_enabled();
    _is_linear_time_mode = stored.linear_timeline_mode_enabled();
    set_settings(stored.to_sdk_settings(_sync_type, _is_keep_camera_audio));
    // The engine's start-up lines reach its log file now, not only when the process ends.
    Log::flush();
}

SyncSdkWrapper::~SyncSdkWrapper()
{
    // The engine stops a running batch and waits for its workers, whose callbacks still use
    // this bridge: it has to go while every member is alive.
    _sync_sdk.reset();
}

template <typename Call>
auto SyncSdkWrapper::engine_call(Call&& call)
{
    // The engine lock is taken before the wait and kept through it, so no other command can start
    // a new batch in between. The mutex is not recursive: the passed call must not use engine_call
    // again, and an import callback must not come here, since it would wait for its own batch.
    std::lock_guard<std::mutex> engine(_engine_lock);
    wait_for_batch_end();
    return call(*_sync_sdk);
}

// Returns a token that counts the export down when its last copy goes. A shared_ptr made with a
// deleter runs it even for a null pointer, so no object is needed. A count instead of a flag lets
// two exports overlap: the first to end leaves 1, and commands stay refused.
std::shared_ptr<void> SyncSdkWrapper::hold_for_export()
{
    ++_exports_running;
    return std::shared_ptr<void>(nullptr, [this](void*) { --_exports_running; });
}

// True tells the caller to give up; engine_busy has then been emitted. Callers ask this before
// they touch the engine or their own state, so a refused command leaves nothing half done.
bool SyncSdkWrapper::refuse_while_exporting()
{
    // The export holds the engine for its whole write; a GUI thread waiting for it would leave
    // the window unpainted until the file is written. Worker threads may wait.
    if (!export_running() || QThread::currentThread() != thread()) {
        return false;
    }
    app_log::info("engine busy with an export: command refused");
    emit engine_busy();
    return true;
}

void SyncSdkWrapper::wait_for_batch_end()
{
    std::unique_lock<std::mutex> batch(_batch_lock);
    // The condition is tested under the lock before sleeping and after each wake-up, so a batch
    // that has already ended causes no wait and a stray wake-up does no harm.
    _batch_ended.wait(batch, [this] { return !_batch_running; });
}

// --- settings and state ---------------------------------------------------------------

void SyncSdkWrapper::set_settings(const SyncSetting& settings)
{
    if (refuse_while_exporting()) {
        return;
    }
    // Like every other call it waits for a running batch, whose files keep one set of options.
    engine_call([&](SyncSDK& engine) { engine.setSetting(settings); });
}

// Both the records and the result are read under one lock, so they belong together. A result of
// length 0 counts as Imported; one with conflicts but a length above 0 counts as Synced.
common::SyncState SyncSdkWrapper::state() const
{
    std::lock_guard<std::mutex> lock(_media_infos_lock);
    if (_media_infos.empty()) {
        return common::SyncState::Default;
    }
    if (!_sync_info || _sync_info->length == 0.0) {
        return common::SyncState::Imported;
    }
    return common::SyncState::Synced;
}

// Null clears the result. Whoever fetched the old one keeps it alive through the shared pointer.
void SyncSdkWrapper::set_sync_info(SyncInfoPtr info)
{
    std::lock_guard<std::mutex> lock(_media_infos_lock);
    _sync_info = std::move(info);
}

SyncInfoPtr SyncSdkWrapper::sync_info() const
{
    std::lock_guard<std::mutex> lock(_media_infos_lock);
    return _sync_info;
}

// The lock is free again when the signal goes out, so a receiver may call sync_info() or state()
// directly.
void SyncSdkWrapper::reset_sync_info()
{
    set_sync_info(nullptr);
    emit sync_info_reseted();
}

void SyncSdkWrapper::set_signal_visible(bool visible)
{
    _signal_visible = visible;
    emit signal_visible_changed(visible);
}

// An unknown path throws instead of returning null. The path has to match the key in the map: the
// record's sourceURL after a batch, the caller's own path after import_file.
MediaInfoPtr SyncSdkWrapper::media_info(const QString& path) const
{
    std::lock_guard<std::mutex> lock(_media_infos_lock);
    MediaInfoPtr record = _media_infos.value(path);
    if (!record) {
        throw std::out_of_range("no imported file " + path.toStdString());
    }
    return record;
}

// Returns a copy made under the lock, so the caller can walk it while workers add records.
std::vector<MediaInfoMap::Entry> SyncSdkWrapper::media_infos() const
{
    std::lock_guard<std::mutex> lock(_media_infos_lock);
    return _media_infos.entries();
}

// --- import and removal ---------------------------------------------------------------

void SyncSdkWrapper::import_files(const QStringList& files)
{
    if (refuse_while_exporting()) {
        // No batch ran: nothing of an earlier one is reported again, and whoever waits for this
        // one (the import overlay) learns of the refusal, not of an import that finished.
        {
            std::lock_guard<std::mutex> lock(_media_infos_lock);
            _imported_files.clear();
            _refused_files.clear();
        }
        // Queued, so that the signal arrives after this method has returned, as the news of a real
        // batch does. A caller may therefore start listening right after the call.
        QMetaObject::invokeMethod(
            this, [this] { emit import_refused(); }, Qt::QueuedConnection);
        return;
    }
    // Clearing happens inside the engine call, after the previous batch has ended; done earlier,
    // it could wipe the lists that batch is still filling.
    engine_call([&](SyncSDK& engine) {
        {
            std::lock_guard<std::mutex> lock(_media_infos_lock);
            _imported_count = 0;
            _imported_files.clear();
            _refused_files.clear();
        }
        // The engine ends even an empty batch with its finish callback; the program announces
        // nothing for it.
        if (files.isEmpty()) {
            return;
        }
        {
            // Raised before the engine starts: a short batch may finish before importFiles
            // returns, and raising the flag afterwards would undo on_finished and leave later
            // commands waiting without end.
            std::lock_guard<std::mutex> batch(_batch_lock);
            _batch_running = true;
        }
        const double started_at = now_seconds();
        engine.importFiles(
            to_std(files), [this](std::shared_ptr<const MediaFileInfo> info) { on_imported(info); },
            [this, started_at] { on_finished(started_at); });
    });
}

void SyncSdkWrapper::on_imported(const MediaInfoPtr& info)
{
    // An error escaping into the engine would end its worker without the finish callback.
    try {
        // A null record still counts as a file dealt with, so the number can reach the size of the
        // batch; nothing is stored for it. Counting under the lock gives two workers different
        // numbers.
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(_media_infos_lock);
            count = ++_imported_count;
            if (info) {
                const QString path = QString::fromStdString(info->sourceURL);
                _imported_files.append(path);
                _media_infos.insert(path, info);
            }
        }
        // Queued after the record is in the map, so a receiver of imported() finds it through
        // media_info().
        queue_news({count, info, false, {}});
    } catch (...) {
    }
}

// Posts one event for a whole run of news. The first entry finds _news_posted false and posts; a
// second and third find it true and just join the queue, so a fast import does not flood the event
// loop.
void SyncSdkWrapper::queue_news(ImportNews news)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(_news_lock);
        _news.push_back(std::move(news));
        post = !std::exchange(_news_posted, true);
    }
    if (post) {
        QMetaObject::invokeMethod(this, [this] { emit_queued_news(); }, Qt::QueuedConnection);
    }
}

void SyncSdkWrapper::emit_queued_news()
{
    // The pass is limited to what is waiting now, so steady workers cannot keep the thread from
    // its other events. With 5 entries waiting and 3 arriving meanwhile, it emits 5 and leaves 3
    // to the next event.
    size_t due = 0;
    {
        std::lock_guard<std::mutex> lock(_news_lock);
        due = _news.size();
    }
    // Taken one at a time, so that the workers can add news while the receivers run.
    for (size_t at = 0; at < due; ++at) {
        ImportNews news;
        {
            std::lock_guard<std::mutex> lock(_news_lock);
            // front() on an empty queue is undefined, so the count taken above is not relied on
            // alone.
            if (_news.empty()) {
                break;
            }
            news = std::move(_news.front());
            _news.pop_front();
        }
        // The end entry closes a batch: files_changed goes out once here, not for each file.
        if (news.end) {
            emit import_finished(news.stored);
            emit files_changed();
            continue;
        }
        emit imported_number(news.number);
        if (news.record) {
            emit imported(MediaInfoList{news.record});
        }
    }
    // Emptiness is tested and the flag set under one lock. A worker's news is therefore either
    // seen here or finds the flag false and posts an event itself; none is left lying.
    bool again = false;
    {
        std::lock_guard<std::mutex> lock(_news_lock);
        again = !_news.empty();
        _news_posted = again;
    }
    if (again) {
        QMetaObject::invokeMethod(this, [this] { emit_queued_news(); }, Qt::QueuedConnection);
    }
}

void SyncSdkWrapper::on_finished(double started_at)
{
    try {
        print_line(QStringLiteral("import finished: %1s").arg(now_seconds() - started_at, 0, 'f', 2));
        QStringList paths;
        {
            std::lock_guard<std::mutex> lock(_media_infos_lock);
            // A copy, since the next batch clears the list, perhaps before the queued signal is
            // emitted.
            paths = _imported_files;
        }
        // Queued while the batch still counts as running. The next batch cannot start before the
        // flag falls, so its news come after this end entry.
        queue_news({0, nullptr, true, paths});
    } catch (...) {
    }
    {
        // Outside the try block, so an error above cannot leave the flag raised and block the
        // commands that wait for it.
        std::lock_guard<std::mutex> batch(_batch_lock);
        _batch_running = false;
    }
    _batch_ended.notify_all();
}

// Imports one file in the calling thread and returns when it is done. Its signals are emitted
// directly, not through the news queue, and there is no number or finish signal. If the engine
// gives no record, nothing is stored or announced.
void SyncSdkWrapper::import_file(const QString& file)
{
    if (refuse_while_exporting()) {
        return;
    }
    const MediaInfoPtr record = engine_call([&](SyncSDK& engine) { return engine.importFile(file.toStdString()); });
    if (!record) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_media_infos_lock);
        _media_infos.insert(file, record);
    }
    emit imported(MediaInfoList{record});
    emit files_changed();
}

void SyncSdkWrapper::cancel_import_files()
{
    // Only clears the engine's running flag; taking _engine_lock could queue it behind a call
    // that waits for this very batch.
    _sync_sdk->cancleImportFiles();
}

void SyncSdkWrapper::stop_import_and_wait()
{
    // Bypasses engine_call, which would wait for the batch to end by itself before asking it to
    // stop.
    _sync_sdk->stopImportAndWait();
}

// Holds the refusals since the last call of import_files, which empties the list even when it is
// refused.
QList<std::pair<QString, QString>> SyncSdkWrapper::refused_files() const
{
    std::lock_guard<std::mutex> lock(_media_infos_lock);
    return _refused_files;
}

// Stores the records the engine hands back, not the ones passed in, and skips those it returns as
// null. No signals are sent.
void SyncSdkWrapper::inject_for_testing(const std::vector<std::shared_ptr<MediaFileInfo>>& records)
{
    for (const auto& record : records) {
        const MediaInfoPtr kept =
            engine_call([&](SyncSDK& engine) { return engine.injectFileInfoForTesting(record); });
        if (kept) {
            std::lock_guard<std::mutex> lock(_media_infos_lock);
            _media_infos.insert(QString::fromStdString(kept->sourceURL), kept);
        }
    }
}

void SyncSdkWrapper::remove_files(const QStringList& files)
{
    if (refuse_while_exporting()) {
        return;
    }
    // The engine lets go of the files first, then the map, and the signals come last, so receivers
    // meet both sides without them. An empty list keeps the sync result but is still announced.
    engine_call([&](SyncSDK& engine) { engine.removeFiles(to_std(files)); });
    {
        std::lock_guard<std::mutex> lock(_media_infos_lock);
        _media_infos.remove(files);
        // The engine drops its result on every removal; exports would use a result it no
        // longer has.
        if (!files.isEmpty()) {
            _sync_info.reset();
        }
    }
    emit file_removed(files);
    emit files_changed();
}

// --- sync run and conflict resolution ---------------------------------------------------

void SyncSdkWrapper::sync(int sync_type, double fps, bool is_auto_set_group, bool is_linear_time_mode,
                          bool is_keep_camera_audio)
{
    if (refuse_while_exporting()) {
        return;
    }
    print_line(QStringLiteral("sync type %1 fps %2 is auto set group %3 is linear time mode %4 is keep camera audio %5")
                   .arg(sync_type)
                   .arg(QString::number(fps, 'g', QLocale::FloatingPointShortest))
                   .arg(python_bool(is_auto_set_group), python_bool(is_linear_time_mode),
                        python_bool(is_keep_camera_audio)));
    // Kept for later: sync_simple repeats the run with these values, safe_media_fps falls back on
    // _fps, and the track options use the camera audio flag.
    _sync_type = sync_type;
    _fps = fps;
    _is_auto_set_group = is_auto_set_group;
    _is_linear_time_mode = is_linear_time_mode;
    _is_keep_camera_audio = is_keep_camera_audio;

    // Automatic groups and the linear timeline always come from the stored settings.
    set_settings(_configuration_manager.sync_settings.to_sdk_settings(_sync_type, _is_keep_camera_audio));
    auto info = std::make_shared<const SyncInfo>(engine_call([&](SyncSDK& engine) { return engine.sync(sync_type); }));
    // Stored before the signals, so receivers that ask for sync_info() or state() get this run.
    set_sync_info(info);

    // Length 0 ends the run without a success or failure signal; the empty result is stored all
    // the same, and state() answers Imported.
    if (info->length == 0.0) {
        print_line(QStringLiteral("没有导入文件"));
        return;
    }
    // One unresolved file is enough to report failure. The result stays stored, but the track
    // options keep their earlier content.
    if (!info->iffyFiles.empty()) {
        print_line(QStringLiteral("存在冲突"));
        emit sync_failed(info);
        return;
    }
    emit sync_succeed(info);
    update_track_options(*info);
}

// Repeats the last run; before the first one, the group and timeline flags are those the
// constructor read from the stored options.
void SyncSdkWrapper::sync_simple()
{
    sync(sync_type(), fps(), is_auto_set_group(), is_linear_time_mode(), is_keep_camera_audio());
}

SyncSdkWrapper::Resolution SyncSdkWrapper::resolveIffy(const MapIffyGroups& iffy_files)
{
    if (refuse_while_exporting()) {
        return Resolution::Refused;
    }
    // 0 from the engine means resolved, and other codes are reported as FilesStayed. The stored
    // sync result is not renewed here.
    const int32_t result = engine_call([&](SyncSDK& engine) { return engine.resolveIffy(iffy_files); });
    return result == 0 ? Resolution::Resolved : Resolution::FilesStayed;
}

void SyncSdkWrapper::cancel_sync()
{
    if (refuse_while_exporting()) {
        return;
    }
    engine_call([](SyncSDK& engine) { engine.cancelSync(); });
}

// --- exports ----------------------------------------------------------------------------

namespace {

// Passes the engine's reason on to the caller's text, if the caller wants it.
class ReasonOut {
public:
    explicit ReasonOut(QString* target) : _target(target) {}
    ~ReasonOut()
    {
        // The caller's text is left untouched when the engine gave no reason, so it may hold a
        // default set beforehand.
        if (_target && !_reason.empty()) {
            *_target = QString::fromStdString(_reason);
        }
    }
    // The engine writes through this pointer during the call, so the object must outlive it; the
    // export methods declare it before engine_call for that reason.
    std::string* get() { return &_reason; }

private:
    QString* _target;
    std::string _reason;
};

}  // namespace

bool SyncSdkWrapper::save_as_aaf(const QString& file_path, double frame_rate, bool is_df, int aaf_type,
                                 QString* reason)
{
    // Taken before waiting for the engine, so GUI commands are refused while the export is still
    // queueing. The token needs a name: an unnamed one would be released at the end of this line.
    const auto held = hold_for_export();
    ReasonOut why(reason);
    // Code 0 becomes true; the other export methods return the engine's code as it is.
    return engine_call([&](SyncSDK& engine) {
        return engine.saveAsAAF(file_path.toStdString(), static_cast<float>(frame_rate), is_df, aaf_type, why.get());
    }) == 0;
}

int SyncSdkWrapper::save_as_xml(const QString& file_path, double fps, int width, int height, int audio_rate,
                                bool is_df, int type, bool include_synced_clips, QString* reason)
{
    const auto held = hold_for_export();
    ReasonOut why(reason);
    return engine_call([&](SyncSDK& engine) {
        return engine.saveAsXML(file_path.toStdString(), static_cast<float>(fps), width, height, audio_rate, is_df,
                                type, include_synced_clips, why.get());
    });
}

int SyncSdkWrapper::save_as_fcp_xml(const QString& file_path, double fps, int width, int height, int audio_rate,
                                    bool is_df, bool is_interlaced_scanning, int version, bool include_synced_clips,
                                    QString* reason)
{
    const auto held = hold_for_export();
    ReasonOut why(reason);
    return engine_call([&](SyncSDK& engine) {
        return engine.saveAsFcpXML(file_path.toStdString(), static_cast<float>(fps), width, height, audio_rate, is_df,
                                   is_interlaced_scanning, version, include_synced_clips, why.get());
    });
}

int SyncSdkWrapper::save_as_davinci(const QString& file_path, double fps, int width, int height, int audio_rate,
                                    bool is_df, bool is_interlaced_scanning, bool include_synced_clips,
                                    QString* reason)
{
    const auto held = hold_for_export();
    ReasonOut why(reason);
    return engine_call([&](SyncSDK& engine) {
        return engine.saveAsDaVinci(file_path.toStdString(), static_cast<float>(fps), width, height, audio_rate,
                                    is_df, is_interlaced_scanning, include_synced_clips, why.get());
    });
}

// --- file commands ----------------------------------------------------------------------

template <typename Holds>
QStringList SyncSdkWrapper::paths_holding(const QStringList& paths, Holds&& holds, QStringList& refused) const
{
    // Sorts the paths by whether their stored record now meets the condition; unknown paths count
    // as refused, and both lists keep the given order. The condition runs under _media_infos_lock,
    // so it must not call methods that take this lock.
    QStringList taken;
    std::lock_guard<std::mutex> lock(_media_infos_lock);
    for (const QString& path : paths) {
        const MediaInfoPtr record = _media_infos.value(path);
        (record && holds(*record) ? taken : refused).append(path);
    }
    return taken;
}

void SyncSdkWrapper::create_group(const QString& path)
{
    if (refuse_while_exporting()) {
        return;
    }
    create_groups({path});
}

void SyncSdkWrapper::create_groups(const QStringList& paths)
{
    if (refuse_while_exporting()) {
        return;
    }
    VectorString refused;
    engine_call([&](SyncSDK& engine) { refused = engine.createNewSyncGroups(to_std(paths)); });
    // A file the engine could give no new group (the highest number is in use) keeps its own.
    QStringList created = paths;
    // Removes each occurrence of a refused path. From a, b and c with b refused, the signal names
    // a and c; if nothing is left, no signal is sent.
    for (const std::string& path : refused)
        created.removeAll(QString::fromStdString(path));
    if (!refused.empty())
        app_log::info("no new group for {} of {} files: the highest group number is in use",
                      refused.size(), paths.size());
    if (!created.isEmpty())
        emit new_group_created(created);
}

void SyncSdkWrapper::off_group_ids(const QStringList& paths)
{
    if (refuse_while_exporting()) {
        return;
    }
    engine_call([&](SyncSDK& engine) { engine.setGroupIDOffs(to_std(paths)); });
    emit group_off(paths);
}

// Returns the paths that did not get the number. During a refused command that is the whole list,
// without a group signal.
QStringList SyncSdkWrapper::set_group_ids(const QStringList& paths, int group_id)
{
    if (refuse_while_exporting()) {
        return paths;
    }
    // The engine keeps group numbers in 16 bits; a larger one would land in another group.
    const bool fits =
        group_id >= std::numeric_limits<int16_t>::min() && group_id <= std::numeric_limits<int16_t>::max();
    // Cast to 16 bits, 40000 would become -25536. Such a number does not reach the engine: every
    // path comes back as refused and the signal carries an empty list.
    if (fits) {
        engine_call([&](SyncSDK& engine) { engine.setGroupIDs(to_std(paths), static_cast<int16_t>(group_id)); });
    }
    QStringList refused;
    const QStringList taken = paths_holding(
        paths, [&](const MediaFileInfo& record) { return fits && record.groupID == group_id; }, refused);
    emit group_id_set(taken, group_id);
    return refused;
}

void SyncSdkWrapper::set_prefer_audio_tcs(const QStringList& paths, bool prefer)
{
    if (refuse_while_exporting()) {
        return;
    }
    engine_call([&](SyncSDK& engine) { engine.setPreferenceAudioTCs(to_std(paths), prefer); });
    emit prefer_audio_tc_changed(paths, prefer);
}

// The type is not given to the engine, just passed on with the signal. Success is read from the
// records afterwards: a path whose offsetTime differs from offset_ms is returned as refused.
QStringList SyncSdkWrapper::set_offset_times(const QStringList& paths, qint64 offset_ms, int offset_type)
{
    if (refuse_while_exporting()) {
        return paths;
    }
    engine_call([&](SyncSDK& engine) { engine.setOffsetTimes(to_std(paths), offset_ms); });
    QStringList refused;
    const QStringList taken =
        paths_holding(paths, [&](const MediaFileInfo& record) { return record.offsetTime == offset_ms; }, refused);
    emit offset_changed(taken, offset_ms, offset_type);
    return refused;
}

// An empty label from the engine means that no timecode was read. Such paths are returned, while
// the signal goes out once at the end with the others, even if there are none.
QStringList SyncSdkWrapper::read_audio_tcs(const QStringList& paths, double fps, int track_id, int channel_id,
                                           int offset)
{
    if (refuse_while_exporting()) {
        return paths;
    }
    QStringList read;
    QStringList unread;
    for (const QString& path : paths) {
        // One engine call per file, so that an export may run between two of them.
        const std::string label = engine_call([&](SyncSDK& engine) {
            return engine.readAudioTC(path.toStdString(), static_cast<float>(fps), track_id, channel_id, offset);
        });
        (label.empty() ? unread : read).append(path);
    }
    emit read_audio_tc_succeed(read);
    return unread;
}

void SyncSdkWrapper::notify_read_audio_tc()
{
    print_line(QStringLiteral("notify read audio tc"));
    emit read_audio_tc_clicked();
}

// --- track options ----------------------------------------------------------------------

void SyncSdkWrapper::select_file(const QVariant& item)
{
    _selected_file = item;
    emit file_selected(item);
}

// Receivers get the shared options object itself, not a copy.
void SyncSdkWrapper::raise_track_options_changed()
{
    emit track_options_changed(_track_options);
}

// Works on the existing object and takes the camera audio flag of the latest sync() call, but the
// mute option from the settings as they are now.
void SyncSdkWrapper::update_track_options(const SyncInfo& sync_info)
{
    _track_options->rebuild(sync_info, _is_keep_camera_audio,
                            _configuration_manager.sync_settings.mute_audio_timecode_enabled());
}

// --- sync segments and frame rate ---------------------------------------------------------

std::map<QString, SyncSegment> SyncSdkWrapper::sync_segments() const
{
    // The local pointer keeps this result alive during the loop, even if another thread stores a
    // new one.
    const SyncInfoPtr info = sync_info();
    if (!info) {
        throw std::logic_error("no sync result");
    }
    std::map<QString, SyncSegment> index;
    // Track numbers start at 0 for video and again for audio, so the flag is needed to tell them
    // apart. If an id occurs twice, the later segment wins, audio after video.
    for (const auto& [video, tracks] : {std::pair{true, &info->videoSyncTracks}, {false, &info->audioSyncTracks}}) {
        for (size_t track = 0; track < tracks->size(); ++track) {
            for (const SyncFileInfo& segment : (*tracks)[track]) {
                // Shares the ownership of the whole result, so the segment outlives a new sync.
                index[QString::fromStdString(segment.segmentId)] = {
                    std::shared_ptr<const SyncFileInfo>(info, &segment), video, static_cast<int>(track)};
            }
        }
    }
    return index;
}

std::map<QString, std::shared_ptr<const SyncFileInfo>> SyncSdkWrapper::sync_file_infos() const
{
    const SyncInfoPtr info = sync_info();
    if (!info) {
        throw std::logic_error("no sync result");
    }
    // Indexed by source path, so a file with several segments keeps the last one met, video tracks
    // being walked before audio tracks. Segments without a file are left out.
    std::map<QString, std::shared_ptr<const SyncFileInfo>> index;
    for (const auto* tracks : {&info->videoSyncTracks, &info->audioSyncTracks}) {
        for (const auto& track : *tracks) {
            for (const SyncFileInfo& segment : track) {
                if (segment.fileInfo) {
                    index[QString::fromStdString(segment.fileInfo->sourceURL)] =
                        std::shared_ptr<const SyncFileInfo>(info, &segment);
                }
            }
        }
    }
    return index;
}

double SyncSdkWrapper::safe_media_fps(const MediaFileInfo& media_info) const
{
    // A rate of 0 stands for no rate of its own. A clip reporting 25 keeps 25; one reporting 0
    // after a run at 24 gets 24.
    const double rate = media_info.preferredTimecodeFps();
    return rate != 0.0 ? rate : _fps.load();
}
