// The marks on an imported file's thumbnail (sync-group badge, sync-status icon) and the
// timecode queries its texts use. Every value is read from the shared engine record when asked.
#pragma once

#include <QString>

#include <optional>

#include "common/sync_sdk_wrapper.h"

class QHBoxLayout;
class QLabel;
class QWidget;

class AVItemMixin
{
public:
    virtual ~AVItemMixin() = default;

    QString filepath;  // the record's source path: the key the views find items by
    MediaInfoPtr media_info;
    QLabel* offset_label = nullptr;  // list rows only
    QLabel* group = nullptr;
    QLabel* sync_status_label = nullptr;

    QHBoxLayout* group_box();
    void update_group();
    void hide_group();

    QHBoxLayout* sync_status_box();
    void update_sync_status();
    void show_sync_status();
    void hide_sync_status();

    bool has_file_tc() const;
    bool has_audio_tc() const;
    QString audio_tc() const;
    std::optional<AudioTrack> first_audio_track() const;

    // A list row re-reads its timecode texts; a grid tile has none.
    virtual void update_timecode() {}

protected:
    // The item widget this mixin is combined with.
    virtual QWidget* item_widget() = 0;
};
