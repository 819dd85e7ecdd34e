#include "avlist/avlist_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "avlist/item_picture.h"
#include "components/dot.h"

AVListItem::AVListItem(const QString& path, MediaInfoPtr record, QWidget* parent) : I18nWidget<QWidget>(parent)
{
    filepath = path;
    media_info = std::move(record);
    setup();
}

void AVListItem::setup()
{
    setContentsMargins(12, 10, 0, 0);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(av_box());
    layout->addLayout(sync_status_and_conflict_box());
}

QHBoxLayout* AVListItem::av_box()
{
    auto* box = new QHBoxLayout();
    box->setContentsMargins(0, 0, 0, 10);
    box->setSpacing(0);
    box->addWidget(av_image());
    box->addSpacing(10);
    box->addLayout(av_info_box());
    return box;
}

QLabel* AVListItem::av_image()
{
    // First-frame pictures are not shown yet: every file gets the placeholder.
    QLabel* image = item_picture::picture_label(item_picture::placeholder(item_picture::ListSize), 0, this);
    auto* overlay = static_cast<QVBoxLayout*>(image->layout());
    overlay->addLayout(group_box());
    overlay->addStretch(1);
    overlay->addLayout(offset_box());
    return image;
}

QHBoxLayout* AVListItem::offset_box()
{
    auto* box = new QHBoxLayout();
    box->setContentsMargins(0, 0, 0, 0);
    box->addStretch(1);
    offset_label = new QLabel();
    offset_label->setObjectName(QStringLiteral("offset"));
    offset_label->hide();
    box->addWidget(offset_label);
    return box;
}

QVBoxLayout* AVListItem::sync_status_and_conflict_box()
{
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    sync_status_label = new QLabel();
    conflict_label = new QLabel();
    conflict_label->setObjectName(QStringLiteral("conflict"));
    auto* conflict_row = new QHBoxLayout();
    conflict_row->setContentsMargins(0, 0, 10, 0);
    conflict_row->addWidget(conflict_label, 0, Qt::AlignRight);
    column->addLayout(conflict_row);
    column->addStretch(1);
    column->addWidget(sync_status_label, 0, Qt::AlignRight);
    return column;
}

void AVListItem::update_timecode()
{
    update_file_tc();
    update_audio_tc();
}

void AVListItem::update_file_tc()
{
    file_tc_content_label->setText(file_tc_content());
    update_timecode_status();
}

void AVListItem::update_audio_tc()
{
    audio_tc_content_label->setText(audio_tc_content());
    update_timecode_status();
}

void AVListItem::update_timecode_status()
{
    const auto [file_tc, audio_tc] = timecode_status();
    audio_tc_dot->update_color(QColor(status_colors(audio_tc)));
    file_tc_dot->update_color(QColor(status_colors(file_tc)));
}
