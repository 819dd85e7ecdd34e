/*
 * Lets the user choose between two page modes and passes the choice on as a signal. A click on a
 * switch icon reaches switch_list_mode(), which stores the new mode, emits list_mode_switched and
 * then moves the highlight. Separately, each files_changed signal of the SDK wrapper leads through
 * on_files_changed() to on_mode_switch_enabled(), which enables or fades both icons together.
 * Hover events arrive through an event filter on these two icons and show or drop one shared
 * tooltip.
 */
#include "avlist/avlist_header.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>

#include "common/sync_sdk_wrapper.h"
#include "components/button.h"
#include "components/tool_tip.h"

namespace {

const QString selected_sheet = QStringLiteral(".HoveredIconButton2 { background: rgba(255,255,255,0.15); border-radius: 2px }");
const QString unselected_sheet = QStringLiteral(".HoveredIconButton2 { background: none }");

// The button gets neither text nor parent: the layout adopts it in setup(), and its wording comes
// from the accessible name and the tip.
HoveredIconButton2* icon_button(const char* resource, int size)
{
    return new HoveredIconButton2(QString(), QIcon(QString::fromLatin1(resource)), QSize(size, size),
                                  Qt::ToolButtonIconOnly);
}

}  // namespace

AVListHeader::AVListHeader(QWidget* parent) : I18nWidget<QWidget>(parent), mode(QStringLiteral("list"))
{
    setup();
    connect(sdk(), &SyncSdkWrapper::files_changed, this, &AVListHeader::on_files_changed);
}

void AVListHeader::setup()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(15);
    icon_list = icon_button(":/images/page_material_list_n.png", 22);
    icon_grid = icon_button(":/images/page_material_cell_n.png", 22);
    icon_add = icon_button(":/images/page_input_n.png", 26);
    for (HoveredIconButton2* icon : {icon_list, icon_grid}) {
        connect(icon, &HoveredIconButton2::clicked, this, &AVListHeader::switch_list_mode);
        icon->installEventFilter(this);
    }
    layout->addWidget(icon_list);
    layout->addWidget(icon_grid);
    layout->addStretch(1);
    layout->addWidget(icon_add);

    setup_style_sheet();
    // With no files reported yet, the switches start disabled and faded. The highlight for the
    // initial mode first appears with on_mode_switch_enabled().
    set_icon_enabled(false);
    set_icon_opacity();
    _retranslate_ui();
}

void AVListHeader::_retranslate_ui()
{
    icon_list->setAccessibleName(translate("home_switch_list"));
    icon_grid->setAccessibleName(translate("home_switch_grid"));
    icon_add->setAccessibleName(translate("files_edit_import"));
}

void AVListHeader::setup_style_sheet()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(".AVListHeader { background-color: #1C1C1C; border-radius: 4px; }"));
}

void AVListHeader::set_opacity(QWidget* target, qreal value)
{
    // The target takes ownership of the effect and deletes the one it had, so repeated calls pile
    // up nothing.
    auto* effect = new QGraphicsOpacityEffect();
    effect->setOpacity(value);
    target->setGraphicsEffect(effect);
}

void AVListHeader::remove_opacity(QWidget* target) { target->setGraphicsEffect(nullptr); }

void AVListHeader::set_icon_opacity()
{
    set_opacity(icon_list, 0.3);
    set_opacity(icon_grid, 0.3);
}

void AVListHeader::remove_icon_opacity()
{
    remove_opacity(icon_list);
    remove_opacity(icon_grid);
}

void AVListHeader::set_icon_enabled(bool enabled)
{
    icon_list->setEnabled(enabled);
    icon_grid->setEnabled(enabled);
}

void AVListHeader::set_icon_style()
{
    icon_list->setStyleSheet(mode == QLatin1String("list") ? selected_sheet : unselected_sheet);
    icon_grid->setStyleSheet(mode == QLatin1String("grid") ? selected_sheet : unselected_sheet);
}

void AVListHeader::on_files_changed() { on_mode_switch_enabled(!sdk()->media_infos().empty()); }

void AVListHeader::on_mode_switch_enabled(bool enabled)
{
    set_icon_enabled(enabled);
    // The mode outlives a spell without files, so the same icon is highlighted again afterwards.
    set_icon_style();
    if (enabled)
        remove_icon_opacity();
    else
        set_icon_opacity();
}

void AVListHeader::switch_list_mode()
{
    // sender() is set only during a signal delivery; a direct call matches neither icon and just
    // refreshes the highlight.
    QObject* clicked = sender();
    if (clicked == icon_list) {
        // Stored before the signal, so that a slot reading the field already finds the new mode.
        mode = QStringLiteral("list");
        emit list_mode_switched(mode);
    } else if (clicked == icon_grid) {
        mode = QStringLiteral("grid");
        emit list_mode_switched(mode);
    }
    set_icon_style();
}

bool AVListHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* icon = qobject_cast<HoveredIconButton2*>(watched)) {
        if (event->type() == QEvent::Enter)
            show_tooltip(icon);
        else if (event->type() == QEvent::Leave)
            hide_tooltip();
    }
    // Enter and Leave are only observed here; the icon still receives them for its own hover look.
    return QWidget::eventFilter(watched, event);
}

void AVListHeader::show_tooltip(QWidget* icon)
{
    hide_tooltip();
    tooltip = new TextTooltip(icon, translate(icon == icon_list ? "home_switch_list" : "home_switch_grid"));
    tooltip->show();
}

void AVListHeader::hide_tooltip()
{
    if (tooltip) {
        tooltip->hide();
        tooltip->deleteLater();
    }
    // deleteLater() waits for the event loop, so the pointer is cleared by hand to keep the dying
    // tip from being used again.
    tooltip = nullptr;
}
