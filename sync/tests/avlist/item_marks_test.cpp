// The marks on an item's thumbnail and its timecode queries, read from the file's record.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include <memory>

#include "avlist/av_item_mixin.h"
#include "common/group_manager.h"

namespace {

// A plain widget carrying the mixin, so the marks can be tested without a full row or tile. It
// lays out the two boxes the mixin hands out, which makes the widget an ancestor of both labels,
// as isVisibleTo(&item) needs.
class Item : public QWidget, public AVItemMixin
{
public:
    explicit Item(std::shared_ptr<MediaFileInfo> record) : _record(std::move(record))
    {
        // The record goes in before the boxes are built: the badge has its text and first sheet as
        // soon as the constructor ends, with no refresh in between.
        media_info = _record;
        auto* column = new QVBoxLayout(this);
        column->addLayout(group_box());
        column->addStretch();
        column->addLayout(sync_status_box());
    }
    MediaFileInfo& record() { return *_record; }

protected:
    QWidget* item_widget() override { return this; }

private:
    // The same object as media_info, held in a form the tests can write to. A change through
    // record() is seen by the mixin's next query or update, with no new record handed over.
    std::shared_ptr<MediaFileInfo> _record;
};

std::shared_ptr<MediaFileInfo> record_in_group(int group_id)
{
    auto record = std::make_shared<MediaFileInfo>();
    record->groupID = static_cast<int16_t>(group_id);
    return record;
}

// The expected colours are asked of the manager instead of being written out, so the sheets stay
// right when the palette changes. An id without a held group still yields a model, with the
// fallback colour.
QString colours(int group_id)
{
    const auto model = GroupManager::instance().group(group_id);
    return "background-color: " + model->color() + "; color: " + model->text_color() + ";";
}

}  // namespace

TEST(ItemMarks, BadgeTextVisibilityAndSheets)
{
    struct Case {
        int group_id;
        bool visible;
        QString created_sheet;  // no font size before the first refresh
        QString refreshed_sheet;
    };
    // Group 0 means no group: the text "0" is still set, but the badge is hidden and has no sheet.
    // The font steps down between 99 and 100, from 14px to 8px, while the badge stays 20 x 20.
    const QList<Case> cases = {
        {0, false, "", ""},
        {3, true, colours(3), "font-size: 14px; " + colours(3)},
        {12, true, colours(12), "font-size: 14px; " + colours(12)},
        {99, true, colours(99), "font-size: 14px; " + colours(99)},
        {100, true, colours(100), "font-size: 8px; " + colours(100)},
    };
    for (const Case& c : cases) {
        Item item(record_in_group(c.group_id));
        EXPECT_EQ(item.group->text(), QString::number(c.group_id));
        // The item is never shown, so isVisible() would be false in each case; isVisibleTo() asks
        // whether the label would appear along with its parent.
        EXPECT_EQ(item.group->isVisibleTo(&item), c.visible) << c.group_id;
        EXPECT_EQ(item.group->styleSheet(), c.created_sheet) << c.group_id;
        item.update_group();
        EXPECT_EQ(item.group->styleSheet(), c.refreshed_sheet) << c.group_id;
        EXPECT_EQ(item.group->size(), QSize(20, 20));
        item.hide_group();
        EXPECT_FALSE(item.group->isVisibleTo(&item));
        // A refresh works out the visibility from the record again, so hide_group() lasts only
        // until the next update_group().
        item.update_group();
        EXPECT_EQ(item.group->isVisibleTo(&item), c.visible) << "shown again while still in a group";
    }
    // The fallback colours of a group the manager does not hold.
    EXPECT_TRUE(colours(12).contains(GroupManager::_default_group_color));
}

TEST(ItemMarks, SyncIconFollowsRecordAndBridgeSwitch)
{
    Item item(record_in_group(0));
    EXPECT_TRUE(item.sync_status_label->pixmap().isNull()) << "empty until the first sync";
    // The switch is set explicitly for both halves of the test. While it is off, an update still
    // loads the icon but leaves the label hidden.
    sdk()->set_signal_visible(false);
    item.update_sync_status();
    EXPECT_FALSE(item.sync_status_label->isVisibleTo(&item));
    EXPECT_EQ(item.sync_status_label->pixmap().width(), 48);
    const QImage failed = item.sync_status_label->pixmap().toImage();
    EXPECT_EQ(failed, QPixmap(":/images/sync_fail_n.png").scaledToWidth(48, Qt::SmoothTransformation).toImage());
    // An explicit show wins over the switch, which is still off here.
    item.show_sync_status();
    EXPECT_TRUE(item.sync_status_label->isVisibleTo(&item));

    sdk()->set_signal_visible(true);
    item.record().isSync = true;
    item.update_sync_status();
    EXPECT_TRUE(item.sync_status_label->isVisibleTo(&item));
    EXPECT_EQ(item.sync_status_label->pixmap().toImage(),
              QPixmap(":/images/sync_succeed_n.png").scaledToWidth(48, Qt::SmoothTransformation).toImage());
    item.hide_sync_status();
    EXPECT_FALSE(item.sync_status_label->isVisibleTo(&item));
}

TEST(ItemMarks, TimecodeQueries)
{
    Item item(record_in_group(0));
    EXPECT_FALSE(item.has_audio_tc());
    EXPECT_EQ(item.audio_tc(), QString());
    EXPECT_FALSE(item.first_audio_track().has_value());
    EXPECT_FALSE(item.has_file_tc()) << "no timecode at all";
    // fileTcFPS stays unset, and the text alone does not count as a file timecode. The audio
    // timecode below is accepted on its text alone.
    item.record().timeCode.fileTC = "10:00:00:00";
    EXPECT_FALSE(item.has_file_tc()) << "a timecode text without a known rate";
    item.record().timeCode.audioTC = "10:00:01:00";
    EXPECT_TRUE(item.has_audio_tc());
    EXPECT_EQ(item.audio_tc(), QStringLiteral("10:00:01:00"));
    item.record().audioTracks.resize(2);
    EXPECT_TRUE(item.first_audio_track().has_value());
}
