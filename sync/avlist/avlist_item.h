// One imported file as a row of the media list: first-frame picture with the group badge and
// the offset text, the file's info texts with timecode dots, and the status column with the
// conflict mark and the sync icon.
#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "avlist/av_item_mixin.h"
#include "common/i18n_extensions.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TextTooltip;

class AVListItem : public I18nWidget<QWidget>, public AVItemMixin
{
    Q_OBJECT
    Q_PROPERTY(QString filepath READ source_path CONSTANT)

public:
    // hollow: the children wait for ensure_built(), as the list's rows far from view do.
    AVListItem(const QString& filepath, MediaInfoPtr media_info, QWidget* parent = nullptr, bool hollow = false);

    QLabel* image = nullptr;
    QLabel* conflict_label = nullptr;
    QPointer<TextTooltip> conflict_tooltip;

    // The File-TC and Audio-TC texts read again, then their dots.
    void update_timecode() override;
    void update_file_tc();
    void update_audio_tc();
    // Recolours the two timecode dots for the file's preference; the texts stay.
    void update_timecode_status();

    // The 26 px conflict icon with a fresh tooltip, or the icon hidden.
    void show_conflict_status();
    void hide_conflict_status();
    void show_conflict_tooltip();
    void hide_conflict_tooltip();

    // Picture, info texts and badge from the new record; offset and marks stay.
    void set_media_info(MediaInfoPtr record) override;

    // A hollow row answers the size of the rows built last.
    QSize sizeHint() const override;

signals:
    // The row's accessible description became text; its list entry carries it too.
    void accessible_description_changed(const QString& text);

protected:
    QWidget* item_widget() override { return this; }
    void build() override;
    void finish_build() override;
    void forget_children() override;
    bool keeps_children() const override;
    void on_description_changed(const QString& text) override { emit accessible_description_changed(text); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Draws the info box's fixed lines, which have no widgets.
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* av_box();
    QLabel* av_image();
    QHBoxLayout* offset_box();
    QVBoxLayout* sync_status_and_conflict_box();
    QString conflict_text() const;

    QHBoxLayout* _av_box = nullptr;
    QVBoxLayout* _info_box = nullptr;
    bool _conflict = false;
};
