#include "avlist/avgrid_item.h"

#include <QLabel>
#include <QVBoxLayout>

#include "avlist/avgrid.h"
#include "avlist/fixed_text_label.h"
#include "avlist/item_picture.h"
#include "utils.h"

namespace {

constexpr int NameWidth = 108;
// The card's top-left corner from the tile's.
constexpr QPoint CardOffset{86, 60};
// The size of the tile built last: every tile has the same picture box and name line.
QSize built_tile_hint;

}  // namespace

AVGridItemInfo::AVGridItemInfo(QWidget* parent, QVBoxLayout* info) : QWidget(parent), info_view(info) { setup(); }

void AVGridItemInfo::setup()
{
    // Styled from the grid's sheet, as its tile is.
    setStyleSheet(utils::read_style_sheet(QStringLiteral("grid.qss")));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setMouseTracking(true);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidget();
    container->setObjectName(QStringLiteral("info-container"));
    container->setAttribute(Qt::WA_StyledBackground);
    container->setContentsMargins(20, 20, 20, 20);
    auto* inner = new QVBoxLayout(container);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(info_view);
    layout->addWidget(container);
}

void AVGridItemInfo::showEvent(QShowEvent*)
{
    const QPoint corner = parentWidget()->mapToGlobal(QPoint(0, 0));
    move(corner + CardOffset);
}

// Born in the grid's page: moved there later, the tile and every child would take the style
// sheets again.
AVGridItem::AVGridItem(const QString& path, MediaInfoPtr record, AVGrid* grid, bool hollow)
    : QWidget(grid->scroll_content), _parent(grid)
{
    filepath = path;
    media_info = std::move(record);
    setAttribute(Qt::WA_StyledBackground);
    setMouseTracking(true);
    // Assistive software reads the tile by its file, then its timecodes and offset.
    setAccessibleName(QString::fromStdString(media_info->file));
    update_description();
    // A tile of the grid keeps a fixed size: building or releasing its children then leaves
    // the grid's layout of every other tile alone.
    _fixed_size = hollow;
    if (hollow && built_tile_hint.isValid())
        setFixedSize(built_tile_hint);
    if (!hollow)
        ensure_built();
}

void AVGridItem::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(av_image());

    filename_label = new FixedTextLabel(QString(), this);  // plain text: names come from files
    filename_label->setObjectName(QStringLiteral("filename-bottom"));
    filename_label->setMouseTracking(true);
    set_name();
    filename_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(filename_label);
}

QSize AVGridItem::sizeHint() const
{
    if (built() || !built_tile_hint.isValid())
        return QWidget::sizeHint();
    return built_tile_hint;
}

void AVGridItem::finish_build()
{
    // Hidden children count for nothing in a size: it is read once they are shown.
    if (const QSize hint = QWidget::sizeHint(); !hint.isEmpty()) {
        built_tile_hint = hint;
        if (_fixed_size && (minimumSize() != hint || maximumSize() != hint))
            setFixedSize(hint);
    }
    if (_selected_look)
        set_selected_look(true);
}

void AVGridItem::forget_children()
{
    AVItemMixin::forget_children();
    image = filename_label = nullptr;
}

QLabel* AVGridItem::av_image()
{
    // The 2-pixel band around the picture shows the selection colour.
    image = item_picture::picture_label(picture(), 2, this);
    image->setObjectName(QStringLiteral("image"));
    image->setMouseTracking(true);
    auto* overlay = static_cast<QVBoxLayout*>(image->layout());
    overlay->addLayout(group_box(image));
    overlay->addStretch(1);
    overlay->addLayout(sync_status_box(image));
    return image;
}

QPixmap AVGridItem::picture() const
{
    return item_picture::item_pixmap(*media_info, item_picture::GridSize.width(), item_picture::GridRatio);
}

void AVGridItem::set_name()
{
    const QString name = QString::fromStdString(media_info->file);
    filename_label->setText(filename_label->fontMetrics().elidedText(name, Qt::ElideMiddle, NameWidth));
    filename_label->adjustSize();
}

void AVGridItem::set_media_info(MediaInfoPtr record)
{
    if (!record || record == media_info)
        return;
    media_info = std::move(record);
    setAccessibleName(QString::fromStdString(media_info->file));
    update_description();
    if (!built())
        return;
    const QPixmap shown = picture();
    image->setPixmap(shown);
    image->setFixedSize(shown.size() + QSize(4, 4));
    set_name();
    update_group();
}

void AVGridItem::set_selected_look(bool selected)
{
    _selected_look = selected;
    if (!built())
        return;
    image->setStyleSheet(selected ? QStringLiteral("QLabel#image { background: #FFBF00; }")
                                  : QStringLiteral("QLabel#image { background: none; }"));
    filename_label->setStyleSheet(selected ? QStringLiteral("color: #FFFFFF") : QStringLiteral("color: #CCCCCC"));
}

void AVGridItem::show_info()
{
    if (!tooltip)
        tooltip = new AVGridItemInfo(this, av_info_box(false));
    tooltip->show();
}

void AVGridItem::hide_info()
{
    if (!tooltip)
        return;
    tooltip->hide();
    tooltip->deleteLater();
    tooltip = nullptr;
    // The card's timecode widgets go with it.
    file_tc_content_label = audio_tc_content_label = nullptr;
    file_tc_dot = audio_tc_dot = nullptr;
}

void AVGridItem::mouseDoubleClickEvent(QMouseEvent*) { emit _parent->itemDoubleClicked(this); }
