// What both views do for their items: offset texts, sorted insertion, Copy Timecode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>

#include <memory>

#include "avlist/av_list_mixin.h"

namespace {

// Stands in for a row or tile: it is its own item widget and fills just what the mixin code under
// test reads here, namely the path, a record and an offset label that starts hidden.
class Item : public QWidget, public AVItemMixin
{
public:
    explicit Item(const QString& path, const std::string& audio_tc = {})
    {
        filepath = path;
        auto record = std::make_shared<MediaFileInfo>();
        record->sourceURL = path.toStdString();
        record->timeCode.audioTC = audio_tc;
        media_info = record;
        offset_label = new QLabel(this);
        offset_label->hide();
    }
    // Counts calls instead of drawing, so a test can tell which items a change reached.
    void update_timecode() override { ++timecode_updates; }
    int timecode_updates = 0;

protected:
    QWidget* item_widget() override { return this; }
};

class View : public AVListMixin
{
public:
    QList<AVItemMixin*> items() const override { return _items; }
    QList<AVItemMixin*> selected_items() const override { return selected; }
    // The row is asked for before the item joins the list, so the search sees the earlier items
    // alone. The view keeps plain pointers; the tests own the items.
    void insert(Item* item) { _items.insert(find_item_insert_row(*item), item); }
    QStringList paths() const
    {
        QStringList list;
        for (const AVItemMixin* item : _items)
            list.append(item->filepath);
        return list;
    }
    QList<AVItemMixin*> selected;

private:
    QList<AVItemMixin*> _items;
};

// Passed as the plain int type of an offset. The table below also tries 7, which matches none of
// these and must give an empty text.
constexpr int Seconds = 1, Frames = 2, Timecode = 3;

}  // namespace

TEST(ViewReactions, OffsetTexts)
{
    struct Case {
        double fps;
        qint64 ms;
        int type;
        const char* text;
    };
    // Half frames go to the even neighbour: 500 ms at 25 fps is 12.5 and gives 12, while 1500 ms
    // is 37.5 and gives 38. 2.675 has no exact binary form and lies just below, hence 2.67. At
    // 2000 fps, 2147483647 ms would be 4294967294 frames, so the count stops at the int limit. The
    // sign of a tiny offset survives in seconds, but -20 ms in frames loses it.
    const Case cases[] = {
        {25, 0, Seconds, ""},
        {25, 0, Frames, ""},
        {25, 1500, Seconds, "+1.50 Seconds"},
        {25, -1500, Seconds, "-1.50 Seconds"},
        {25, 1, Seconds, "+0.00 Seconds"},
        {25, -1, Seconds, "-0.00 Seconds"},
        {25, 2675, Seconds, "+2.67 Seconds"},
        {25, 40, Frames, "+1 Frames"},
        {25, 500, Frames, "+12 Frames"},
        {25, 1500, Frames, "+38 Frames"},
        {25, 20, Frames, "+0 Frames"},
        {25, -20, Frames, "0 Frames"},
        {25, 2000, Timecode, "+00:00:02:00"},
        {25, -2000, Timecode, "-00:00:02:00"},
        {25, 2000, 7, ""},
        {2000, 2147483647, Frames, "+2147483647 Frames"},
        {2000, -2147483647, Frames, "-2147483647 Frames"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVListMixin::formatted_offset_text(c.fps, c.ms, c.type), QString::fromLatin1(c.text))
            << c.ms << " type " << c.type << " at " << c.fps;
}

TEST(ViewReactions, OffsetLabelUsesTheBridgeRateWhenTheFileHasNone)
{
    // The records carry no frame rate, so the 25 set here decides the text: 1000 ms becomes 25
    // frames.
    sdk()->set_fps(25);
    View view;
    Item shown("/m/a.wav"), other("/m/b.wav");
    view.insert(&shown);
    view.insert(&other);
    view.on_offset_changed({"/m/a.wav", "/m/missing.wav"}, 1000, Frames);
    EXPECT_EQ(shown.offset_label->text(), QStringLiteral("+25 Frames"));
    // The item itself is never shown, so isVisible() would be false in any case; isVisibleTo()
    // tells whether the label was hidden on its own account.
    EXPECT_TRUE(shown.offset_label->isVisibleTo(&shown));
    EXPECT_EQ(shown.timecode_updates, 1);
    EXPECT_EQ(other.timecode_updates, 0);
    // A zero offset has an empty text, and the label must go away again rather than stay as an
    // empty strip.
    view.on_offset_changed({"/m/a.wav"}, 0, Frames);
    EXPECT_FALSE(shown.offset_label->isVisibleTo(&shown));
}

TEST(ViewReactions, InsertionFollowsLowerCasedCodePoints)
{
    View view;
    std::vector<std::unique_ptr<Item>> items;
    for (const char* path : {"/m/B.wav", "/m/a.wav", "/m/a_b.wav", "/m/aB.wav", "/m/C.WAV", "/m/A.WAV"}) {
        items.push_back(std::make_unique<Item>(QString::fromLatin1(path)));
        view.insert(items.back().get());
    }
    // "_" (0x5F) sorts before "b" (0x62); equal lower-cased paths keep their arrival order.
    EXPECT_EQ(view.paths(),
              (QStringList{"/m/a.wav", "/m/A.WAV", "/m/a_b.wav", "/m/aB.wav", "/m/B.wav", "/m/C.WAV"}));
    Item last("/m/z.wav");
    // All six shown paths sort before this one, so the row is one past the end; an empty view
    // gives 0.
    EXPECT_EQ(view.find_item_insert_row(last), 6);
    EXPECT_EQ(View().find_item_insert_row(last), 0);
}

TEST(ViewReactions, CopyTimecodeNeedsOneSelectedFileWithAudioTimecode)
{
    View view;
    Item with_tc("/m/a.wav", "10:00:01:00"), without_tc("/m/b.mov");
    QClipboard* clipboard = QApplication::clipboard();
    // A known text makes an untouched clipboard visible: a copy that wrongly ran would replace it,
    // even with an empty string.
    clipboard->setText(QStringLiteral("before"));
    // Two selected files copy nothing, although the first one has an audio timecode.
    view.selected = {&with_tc, &without_tc};
    view.copy_timecode();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    view.selected = {&without_tc};
    view.copy_timecode();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "no audio timecode leaves the clipboard alone";
    view.selected = {&with_tc};
    view.copy_timecode();
    EXPECT_EQ(clipboard->text(), QStringLiteral("10:00:01:00"));
}
