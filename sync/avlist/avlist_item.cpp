/*
 * Shows one media record as a list row whose child widgets can come late and go again. A hollow
 * row holds just the record, its accessible texts and the conflict flag, and answers with the size
 * of the row built last. build() creates the picture, info and status parts from that state, and
 * finish_build() records the size and restores the conflict mark. The update methods therefore
 * store or announce the change first and touch child widgets only when built() is true. Conflict
 * tips follow the mouse through an event filter, and paintEvent() hands the row's layout to
 * paint_items().
 */
#include "avlist/avlist_item.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "avlist/item_picture.h"
#include "avlist/painted_items.h"
#include "components/dot.h"
#include "components/tool_tip.h"
#include "utils.h"

namespace {

// Deletes a layout with every widget and layout in it.
void delete_layout(QLayout* layout)
{
    // takeAt() hands over ownership and returns null once the layout is empty, which ends the
    // loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A nested layout is its own item.
        if (QLayout* child = item->layout()) {
            // The recursive call ends by deleting child, which is the same object as item;
            // deleting item too would free it twice.
            delete_layout(child);
            continue;
        }
        // A layout item does not own its widget, so both are deleted. For a spacer widget() is
        // null and the delete does nothing.
        delete item->widget();
        delete item;
    }
    delete layout;
}

// The size of the row built last: every row has the same picture box and info texts.
QSize built_row_hint;

}  // namespace

// The record must not be null, since its file name is read here. Path and record are stored before
// the description and the children are made from them.
AVListItem::AVListItem(const QString& path, MediaInfoPtr record, QWidget* parent, bool hollow)
    : I18nWidget<QWidget>(parent)
{
    filepath = path;
    media_info = std::move(record);
    // The view's "list.qss" reaches the row through the widget tree: a sheet of its own per
    // row would be parsed again for every row. The children come with ensure_built().
    setContentsMargins(12, 10, 0, 0);
    setAttribute(Qt::WA_StyledBackground);
    // Assistive software reads the row by its file, then its timecodes and offset.
    setAccessibleName(QString::fromStdString(media_info->file));
    update_description();
    if (!hollow)
        ensure_built();
}

void AVListItem::build()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(av_box());
    layout->addLayout(sync_status_and_conflict_box());
}

QSize AVListItem::sizeHint() const
{
    // Until some row has been built the remembered size is the default QSize, -1 by -1 and so
    // invalid, and the widget's own hint is used.
    if (built() || !built_row_hint.isValid())
        return QWidget::sizeHint();
    return built_row_hint;
}

void AVListItem::finish_build()
{
    // Hidden children count for nothing in a size: it is read once they are shown.
    if (const QSize hint = QWidget::sizeHint(); !hint.isEmpty())
        built_row_hint = hint;
    // A conflict reported while the row was hollow left only the flag; the icon and tip are made
    // now.
    if (_conflict)
        show_conflict_status();
}

// Only a tip on screen counts, not one that show_conflict_status() has prepared but not shown.
bool AVListItem::keeps_children() const { return conflict_tooltip && conflict_tooltip->isVisible(); }

// The conflict flag is left alone, so finish_build() can mark the row again after a rebuild. The
// null conflict_label is what hide_conflict_status() checks for.
void AVListItem::forget_children()
{
    AVItemMixin::forget_children();
    image = conflict_label = nullptr;
    _av_box = nullptr;
    _info_box = nullptr;
}

QHBoxLayout* AVListItem::av_box()
{
    _av_box = new QHBoxLayout();
    _av_box->setContentsMargins(0, 0, 0, 10);
    _av_box->setSpacing(0);
    _av_box->addWidget(av_image());
    _av_box->addSpacing(10);
    // Kept in a field so that set_media_info() can find and replace this box alone.
    _info_box = av_info_box();
    _av_box->addLayout(_info_box);
    return _av_box;
}

QLabel* AVListItem::av_image()
{
    image = item_picture::picture_label(
        item_picture::item_pixmap(*media_info, item_picture::ListSize.width(), item_picture::ListRatio), 0, this);
    auto* overlay = static_cast<QVBoxLayout*>(image->layout());
    overlay->addLayout(group_box(image));
    overlay->addStretch(1);
    // offset_box() uses image as a parent, so image must be assigned before this call. The stretch
    // above keeps the badge at the top and the offset at the bottom.
    overlay->addLayout(offset_box());
    return image;
}

QHBoxLayout* AVListItem::offset_box()
{
    auto* box = new QHBoxLayout();
    box->setContentsMargins(0, 0, 0, 0);
    box->addStretch(1);
    offset_label = new QLabel(image);
    offset_label->setObjectName(QStringLiteral("offset"));
    offset_label->hide();
    box->addWidget(offset_label);
    return box;
}

QVBoxLayout* AVListItem::sync_status_and_conflict_box()
{
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    sync_status_label = new QLabel(this);
    conflict_label = new QLabel(this);
    conflict_label->setObjectName(QStringLiteral("conflict"));
    // A plain label reports no hover by signal, so eventFilter() watches it to open and close the
    // tip.
    conflict_label->installEventFilter(this);
    auto* conflict_row = new QHBoxLayout();
    conflict_row->setContentsMargins(0, 0, 10, 0);
    conflict_row->addWidget(conflict_label, 0, Qt::AlignRight);
    column->addLayout(conflict_row);
    column->addStretch(1);
    column->addWidget(sync_status_label, 0, Qt::AlignRight);
    return column;
}

void AVListItem::set_media_info(MediaInfoPtr record)
{
    if (!record || record == media_info)
        return;
    media_info = std::move(record);
    setAccessibleName(QString::fromStdString(media_info->file));
    update_description();
    // A hollow row needs no more: build() will read the stored record.
    if (!built())
        return;
    const QPixmap picture =
        item_picture::item_pixmap(*media_info, item_picture::ListSize.width(), item_picture::ListRatio);
    image->setPixmap(picture);
    image->setFixedSize(picture.size());
    // The info box is built anew from the record; its timecode fields point at the new one.
    const int at = _av_box->indexOf(_info_box);
    // The new box returns to the same slot: the picture is at 0, the 10-pixel gap at 1 and the
    // info box at 2. From the deletion until av_info_box() returns, the timecode fields point at
    // deleted widgets and must not be read.
    _av_box->takeAt(at);
    delete_layout(_info_box);
    _info_box = av_info_box();
    _av_box->insertLayout(at, _info_box);
    update_group();
    update();
}

void AVListItem::update_timecode()
{
    // Runs before the built() check because the list reads the description of hollow rows as well.
    update_description();
    if (!built())
        return;
    file_tc_content_label->setText(file_tc_content());
    audio_tc_content_label->setText(audio_tc_content());
    update_timecode_status();
}

void AVListItem::update_file_tc()
{
    update_description();
    if (!built())
        return;
    file_tc_content_label->setText(file_tc_content());
    update_timecode_status();
}

void AVListItem::update_audio_tc()
{
    update_description();
    if (!built())
        return;
    audio_tc_content_label->setText(audio_tc_content());
    update_timecode_status();
}

void AVListItem::update_timecode_status()
{
    // Checked here too, since the list calls this method directly when the audio timecode
    // preference changes.
    if (!built())
        return;
    const auto [file_tc, audio_tc] = timecode_status();
    audio_tc_dot->update_color(QColor(status_colors(audio_tc)));
    file_tc_dot->update_color(QColor(status_colors(file_tc)));
}

QString AVListItem::conflict_text() const { return translate("home_import_exception_tips"); }

void AVListItem::show_conflict_status()
{
    // Set before the early return, so that a hollow row remembers the conflict until it is built.
    _conflict = true;
    if (!built())
        return;
    const QPixmap icon = item_picture::scaled_resource(QStringLiteral(":/images/sync_conflict.png"), 26);
    // The fresh tooltip replaces the one held; the old window goes.
    if (conflict_tooltip) {
        conflict_tooltip->hide();
        conflict_tooltip->deleteLater();
    }
    // The tip is only prepared here; it appears when the mouse enters the label.
    conflict_tooltip = new TextTooltip(conflict_label, conflict_text());
    conflict_label->setPixmap(icon);
    conflict_label->show();
}

void AVListItem::hide_conflict_status()
{
    _conflict = false;
    // The label itself is tested because it is null while the row has no children.
    if (conflict_label)
        conflict_label->hide();
}

void AVListItem::show_conflict_tooltip()
{
    if (!built())
        return;
    // Leaving the label discards the tip, so a second hover has to make a new one.
    if (!conflict_tooltip)
        conflict_tooltip = new TextTooltip(conflict_label, conflict_text());
    conflict_tooltip->show();
}

void AVListItem::hide_conflict_tooltip()
{
    if (!conflict_tooltip)
        return;
    conflict_tooltip->hide();
    conflict_tooltip->deleteLater();
    conflict_tooltip = nullptr;
}

bool AVListItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == conflict_label) {
        if (event->type() == QEvent::Enter) {
            show_conflict_tooltip();
            // Returning true stops the event here, so the label does not see its own Enter or
            // Leave.
            return true;
        }
        if (event->type() == QEvent::Leave) {
            hide_conflict_tooltip();
            return true;
        }
    }
    return I18nWidget<QWidget>::eventFilter(watched, event);
}

void AVListItem::paintEvent(QPaintEvent* event)
{
    I18nWidget<QWidget>::paintEvent(event);
    // The layout is created in build(), so a row that was never built has no items to paint.
    if (!layout())
        return;
    QPainter painter(this);
    paint_items(painter, layout());
}
