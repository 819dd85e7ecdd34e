// The marks on an imported file's thumbnail (sync-group badge, sync-status icon) and the
// timecode queries its texts use. Every value is read from the shared engine record when asked.
// An item far from its view's viewport is hollow: one bare widget holding the file's state
// (record, offset text, marks), whose children are built when it comes near and released when
// it goes far again, so thousands of files cost a widget each.
#pragma once

#include <QString>

#include <optional>
#include <utility>

#include "avlist/offset_option.h"
#include "common/sync_sdk_wrapper.h"

class Dot;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The state of one status row of a file's info texts, and the colour of its dot.
struct InfoStatus {
    static constexpr int Failed = 0;
    static constexpr int Success = 1;
    static constexpr int Pending = 2;
};
QString status_colors(int status);

// One status row of the info box.
struct InfoRow {
    int status = InfoStatus::Failed;
    QString title;
    QString content;
};

// "25.00fps", "48.0fps", "fps not set": the rate of an audio timecode.
QString format_fps(std::optional<double> fps);

class AVItemMixin
{
public:
    virtual ~AVItemMixin() = default;

    QString filepath;  // the record's source path: the key the views find items by
    QString source_path() const { return filepath; }  // read by the items' "filepath" property
    MediaInfoPtr media_info;
    std::optional<OffsetOption> offset_option;  // the last offset set on the file
    QLabel* offset_label = nullptr;  // list rows only
    QString offset_text;             // what the offset label shows, kept while hollow
    QLabel* group = nullptr;
    QLabel* sync_status_label = nullptr;

    // The boxes of the marks over the picture; their labels are born in owner (the item when
    // none is given), the widget the box goes into: a label moved there later would take the
    // style sheets a second time.
    QHBoxLayout* group_box(QWidget* owner = nullptr);
    void update_group();
    void hide_group();

    QHBoxLayout* sync_status_box(QWidget* owner = nullptr);
    void update_sync_status();
    void show_sync_status();
    void hide_sync_status();

    // The info box: name, File-TC, Audio-TC, Video and Audio rows with dots, closing line.
    // List mode elides the name to the row's width and makes the labels in the item itself;
    // the grid popup shows the name whole.
    QVBoxLayout* av_info_box(bool list_mode = true);
    QLabel* av_basic_info() const;
    InfoRow av_file_tc_data() const;
    InfoRow av_audio_tc_data() const;
    InfoRow av_video_data() const;
    InfoRow av_audio_data() const;
    QString file_tc_content() const;
    QString audio_tc_content() const;
    QLabel* file_tc_content_label = nullptr;
    Dot* file_tc_dot = nullptr;
    QLabel* audio_tc_content_label = nullptr;
    Dot* audio_tc_dot = nullptr;

    // The dots of the File-TC and Audio-TC rows: with both timecodes the one in use succeeds
    // and the other waits; one alone succeeds; a missing one fails.
    std::pair<int, int> timecode_status() const;
    bool has_file_tc() const;
    bool has_audio_tc() const;
    QString audio_tc() const;
    std::optional<AudioTrack> first_audio_track() const;

    // Builds the children from the file's state; nothing when built already.
    void ensure_built();
    // Lets the children go; the state stays. Refused (false) while a window of the item is open.
    bool release();
    bool built() const { return _built; }

    // What assistive software reads beside the file's name: its timecode lines and, once one
    // is set, its offset ("File-TC: …, Audio-TC: …, Offset: +50 Frames").
    QString accessible_description() const;
    // Gives the item that description when it changed.
    void update_description();

    // A list row re-reads its timecode texts; a grid tile shows none, only its description
    // follows.
    virtual void update_timecode() { update_description(); }
    // Takes the record the bridge now holds for the file and shows it in place.
    virtual void set_media_info(MediaInfoPtr record) { media_info = std::move(record); }

protected:
    // The item widget this mixin is combined with.
    virtual QWidget* item_widget() = 0;
    // Creates the children; the marks are set again afterwards.
    virtual void build() {}
    // Once the built children are shown: the view-specific marks (conflict, selection) go back
    // on them.
    virtual void finish_build() {}
    // Whether a window of the item (card, tooltip) is open, which keeps its children.
    virtual bool keeps_children() const { return false; }
    // Forgets the pointers to the children being deleted.
    virtual void forget_children();
    // The item's description became text.
    virtual void on_description_changed(const QString& text) { (void)text; }

private:
    bool _built = false;
    // The last change of each mark, replayed when the item is built again.
    enum class GroupMark { FromRecord, Updated, Hidden } _group_mark = GroupMark::FromRecord;
    bool _sync_picture = false;
    std::optional<bool> _sync_visible;
};
