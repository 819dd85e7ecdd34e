/*
 * Keeps an imported file's marks apart from the widgets that show them, so that the widgets can be
 * built, dropped and built again. Changes to the group and sync marks are recorded in fields first
 * and reach a label only if one exists. ensure_built() has the item create its children and then
 * replays the recorded marks and the offset text on them; release() deletes the children and
 * clears the pointers. The timecode queries read media_info on each call, so it must be set before
 * they are used.
 */
#include "avlist/av_item_mixin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "avlist/item_picture.h"
#include "common/group_manager.h"

namespace {

// Both callers ask only for ids above 0, the ones whose badge is shown.
QString group_colours(int group_id)
{
    const auto model = GroupManager::instance().group(group_id);
    return QStringLiteral("background-color: ") + model->color() + QStringLiteral("; color: ") + model->text_color()
           + QLatin1Char(';');
}

}  // namespace

QHBoxLayout* AVItemMixin::group_box(QWidget* owner)
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(5, 5, 0, 0);
    const int group_id = media_info->groupID;
    group = new QLabel(QString::number(group_id), owner ? owner : item_widget());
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

void AVItemMixin::ensure_built()
{
    if (_built)
        return;
    // Set before build(), so a nested call made while the children are being created returns at
    // once.
    _built = true;
    QWidget* widget = item_widget();
    // A child that build() hides explicitly, such as the badge of group 0, carries the explicit
    // show/hide attribute, so the loop below leaves it hidden.
    build();
    // Children made under a shown item are not shown with it; showing one shows those under it.
    if (widget->isVisible())
        for (QWidget* child : widget->findChildren<QWidget*>())
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide) && !child->isWindow() && !child->isVisible())
                child->show();
    // A badge that was neither updated nor hidden keeps what group_box() gave it from the record.
    if (_group_mark == GroupMark::Updated)
        update_group();
    else if (_group_mark == GroupMark::Hidden)
        hide_group();
    // The picture follows the record; the visibility is the one last set.
    const std::optional<bool> sync_visible = _sync_visible;
    if (_sync_picture)
        update_sync_status();
    // update_sync_status() has just overwritten the field with the SDK's current setting. Putting
    // the saved value back lets an icon hidden earlier stay hidden after a rebuild.
    _sync_visible = sync_visible;
    if (sync_visible)
        sync_status_label->setVisible(*sync_visible);
    if (offset_label && !offset_text.isEmpty()) {
        offset_label->setText(offset_text);
        offset_label->show();
    }
    finish_build();
}

bool AVItemMixin::release()
{
    if (!_built || keeps_children())
        return false;
    QWidget* widget = item_widget();
    // Deleting a layout leaves its widgets alive, so they are deleted separately. Only direct
    // children are listed because each one takes its descendants with it; a recursive list would
    // hold pointers already freed.
    delete widget->layout();
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    forget_children();
    _built = false;
    return true;
}

// The methods that change a mark take a null pointer to mean that there is no label to update.
void AVItemMixin::forget_children()
{
    offset_label = group = sync_status_label = nullptr;
    file_tc_content_label = audio_tc_content_label = nullptr;
    file_tc_dot = audio_tc_dot = nullptr;
}

void AVItemMixin::update_group()
{
    // Recorded before the label is tested, so a hollow item shows the change once it is built.
    _group_mark = GroupMark::Updated;
    if (!group)
        return;
    const int group_id = media_info->groupID;
    group->setText(QString::number(group_id));
    group->setVisible(group_id > 0);
    // Three digits need the smaller size to fit the 20-pixel badge: group 7 uses 14px, group 120
    // uses 8px.
    const int font_size = group_id >= 100 ? 8 : 14;
    if (group_id > 0)
        group->setStyleSheet(QStringLiteral("font-size: ") + QString::number(font_size) + QStringLiteral("px; ")
                             + group_colours(group_id));
}

void AVItemMixin::hide_group()
{
    _group_mark = GroupMark::Hidden;
    if (group)
        group->hide();
}

QHBoxLayout* AVItemMixin::sync_status_box(QWidget* owner)
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    sync_status_label = new QLabel(owner ? owner : item_widget());
    sync_status_label->setObjectName(QStringLiteral("sync-status"));
    layout->addStretch(1);
    layout->addWidget(sync_status_label);
    return layout;
}

void AVItemMixin::update_sync_status()
{
    _sync_picture = true;
    _sync_visible = sdk()->signal_visible();
    if (!sync_status_label)
        return;
    sync_status_label->setPixmap(item_picture::scaled_resource(
        media_info->isSync ? QStringLiteral(":/images/sync_succeed_n.png") : QStringLiteral(":/images/sync_fail_n.png"),
        48));
    sync_status_label->setVisible(sdk()->signal_visible());
}

// Changes the visibility alone; the picture comes from update_sync_status().
void AVItemMixin::show_sync_status()
{
    _sync_visible = true;
    if (sync_status_label)
        sync_status_label->show();
}

void AVItemMixin::hide_sync_status()
{
    _sync_visible = false;
    if (sync_status_label)
        sync_status_label->hide();
}

QString AVItemMixin::accessible_description() const
{
    QString text = QStringLiteral("File-TC: ") + file_tc_content() + QStringLiteral(", Audio-TC: ")
                   + audio_tc_content();
    if (!offset_text.isEmpty())
        text += QStringLiteral(", Offset: ") + offset_text;
    return text;
}

void AVItemMixin::update_description()
{
    QWidget* widget = item_widget();
    const QString text = accessible_description();
    // An unchanged text returns early, so on_description_changed() runs only for a real change and
    // after the widget holds the new text.
    if (!widget || widget->accessibleDescription() == text)
        return;
    widget->setAccessibleDescription(text);
    on_description_changed(text);
}

bool AVItemMixin::has_file_tc() const
{
    return media_info->getExactTime(DoubleTimecodeMode::FileTC, false).has_value();
}

bool AVItemMixin::has_audio_tc() const { return !media_info->timeCode.audioTC.empty(); }

QString AVItemMixin::audio_tc() const { return QString::fromStdString(media_info->timeCode.audioTC); }

// Returns a copy, which stays valid if media_info is replaced afterwards.
std::optional<AudioTrack> AVItemMixin::first_audio_track() const
{
    if (media_info->audioTracks.empty())
        return std::nullopt;
    return media_info->audioTracks.front();
}
