// One imported file as a row of the media list: picture placeholder with the group badge and
// the offset text, the file's info texts with timecode dots, and the status column.
#pragma once

#include <QString>
#include <QWidget>

#include "avlist/av_item_mixin.h"
#include "common/i18n_extensions.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class AVListItem : public I18nWidget<QWidget>, public AVItemMixin
{
    Q_OBJECT
    Q_PROPERTY(QString filepath READ source_path CONSTANT)

public:
    AVListItem(const QString& filepath, MediaInfoPtr media_info, QWidget* parent = nullptr);

    QLabel* conflict_label = nullptr;

    // The File-TC and Audio-TC texts read again, then their dots.
    void update_timecode() override;
    void update_file_tc();
    void update_audio_tc();
    // Recolours the two timecode dots for the file's preference; the texts stay.
    void update_timecode_status();

protected:
    QWidget* item_widget() override { return this; }

private:
    void setup();
    QHBoxLayout* av_box();
    QLabel* av_image();
    QHBoxLayout* offset_box();
    QVBoxLayout* sync_status_and_conflict_box();
};
