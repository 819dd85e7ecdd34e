#include "avlist/av_item_mixin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include "common/group_manager.h"

namespace {

QString group_colours(int group_id)
{
    const auto model = GroupManager::instance().group(group_id);
    return QStringLiteral("background-color: ") + model->color() + QStringLiteral("; color: ") + model->text_color()
           + QLatin1Char(';');
}

}  // namespace

QHBoxLayout* AVItemMixin::group_box()
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(5, 5, 0, 0);
    const int group_id = media_info->groupID;
    group = new QLabel(QString::number(group_id), item_widget());
    group->setObjectName(QStringLiteral("group"));
    group->setFixedSize(20, 20);
    group->setAlignment(Qt::AlignCenter);
    group->setVisible(group_id > 0);
    layout->addWidget(group);
    layout->addStretch(1);
    if (group_id > 0)
        group->setStyleSheet(group_colours(group_id));
    return layout;
}

void AVItemMixin::update_group()
{
    const int group_id = media_info->groupID;
    group->setText(QString::number(group_id));
    group->setVisible(group_id > 0);
    const int font_size = group_id >= 100 ? 8 : 14;
    if (group_id > 0)
        group->setStyleSheet(QStringLiteral("font-size: ") + QString::number(font_size) + QStringLiteral("px; ")
                             + group_colours(group_id));
}

void AVItemMixin::hide_group() { group->hide(); }

QHBoxLayout* AVItemMixin::sync_status_box()
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    sync_status_label = new QLabel();
    sync_status_label->setObjectName(QStringLiteral("sync-status"));
    layout->addStretch(1);
    layout->addWidget(sync_status_label);
    return layout;
}

void AVItemMixin::update_sync_status()
{
    const QPixmap picture(media_info->isSync ? QStringLiteral(":/images/sync_succeed_n.png")
                                             : QStringLiteral(":/images/sync_fail_n.png"));
    sync_status_label->setPixmap(picture.scaledToWidth(48, Qt::SmoothTransformation));
    sync_status_label->setVisible(sdk()->signal_visible());
}

void AVItemMixin::show_sync_status() { sync_status_label->show(); }
void AVItemMixin::hide_sync_status() { sync_status_label->hide(); }

bool AVItemMixin::has_file_tc() const
{
    return media_info->getExactTime(DoubleTimecodeMode::FileTC, false).has_value();
}

bool AVItemMixin::has_audio_tc() const { return !media_info->timeCode.audioTC.empty(); }

QString AVItemMixin::audio_tc() const { return QString::fromStdString(media_info->timeCode.audioTC); }

std::optional<AudioTrack> AVItemMixin::first_audio_track() const
{
    if (media_info->audioTracks.empty())
        return std::nullopt;
    return media_info->audioTracks.front();
}
