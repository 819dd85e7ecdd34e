/*
 * Puts an option widget and a help button in one row and opens a new callout at each press of the
 * button. The press runs show_tool_tip(), which takes its content from the virtual _view(),
 * removes earlier callouts and hands the content to a Tip with the stored placement. The
 * subclasses build a title and a body there, translated at that moment, so a callout opened after
 * a language change needs no retranslation.
 */
#include "settings/help_tips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const kTitleStyle =
    "font-size: 12px; font-weight: 900; color: rgba(38, 38, 38, 1); text-align: center;";

// The label starts without a parent; the layout it is added to gives it to the content widget,
// which then owns it.
QLabel* tip_title(const QString& text)
{
    auto* title = new QLabel(text);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    return title;
}

}  // namespace

WidgetWithToolTip::WidgetWithToolTip(QWidget* widget, QWidget* parent, int widget_stretch)
    : QWidget(nullptr)
{
    (void)parent;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(widget, widget_stretch);
    layout->addSpacing(11);
    tool_tip_button = new QPushButton(this);
    tool_tip_button->setProperty("style", QStringLiteral("help"));
    tool_tip_button->setAccessibleName(QStringLiteral("Help"));
    connect(tool_tip_button, &QPushButton::clicked, this, &WidgetWithToolTip::show_tool_tip);
    // Left alignment keeps the button at its hinted width, next to the 11 pixel gap, even if its
    // cell is wider.
    layout->addWidget(tool_tip_button, 0, Qt::AlignLeft);
}

void WidgetWithToolTip::set_placement(ToolTipPlacement placement)
{
    _placement = placement;
}

void WidgetWithToolTip::show_tool_tip()
{
    // Asked before anything is deleted, so a null content leaves an open callout untouched.
    QWidget* content = _view();
    if (!content) {
        return;
    }
    // A press opens a fresh callout: earlier ones (open or closed) go, so one at most is alive.
    qDeleteAll(findChildren<Tip*>(Qt::FindDirectChildrenOnly));
    // The button's geometry is relative to this holder, so the holder does the mapping. With an
    // option 200 wide the button starts at x = 211; a holder at global x = 100 gives 311.
    const QPoint position = mapToGlobal(tool_tip_button->geometry().topLeft());
    auto* tip = new Tip(content, tool_tip_button, position, this);
    // Nothing refers to a closed callout: it goes as soon as it closes.
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->set_placement(_placement);
    tip->show();
}

// Stretch 1 gives the row's spare width to the option, up to its maximum.
MetadataTipView::MetadataTipView(QWidget* widget, QWidget* parent) : WidgetWithToolTip(widget, parent, 1) {}

QWidget* MetadataTipView::_view()
{
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 10, 12, 20);
    layout->addWidget(tip_title(translate("setting_export__metadata_title")));
    // The catalogue writes its line breaks as the two characters backslash and n.
    auto* body = new QLabel(translate("setting_export_metadata_tips").replace(QStringLiteral("\\n"),
                                                                              QStringLiteral("\n")));
    body->setStyleSheet(QStringLiteral(
        "font-size: 10px; font-weight: 500; text-align: left; color: rgba(38, 38, 38, 1);"));
    layout->addWidget(body);
    return view;
}

LinearTimeModeTipView::LinearTimeModeTipView(QWidget* widget, QWidget* parent)
    : WidgetWithToolTip(widget, parent, 0)
{
}

QWidget* LinearTimeModeTipView::_view()
{
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(5);
    layout->addWidget(tip_title(translate("setting_sync_behavior_mode")));
    auto* body = new QLabel(QStringLiteral("  ") + translate("setting_sync_behavior_mode_tips"));
    // Word wrap needs a width to break against. With the side margins of 12 the content comes to
    // 396 + 24 = 420 pixels.
    body->setFixedWidth(396);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    body->setStyleSheet(QStringLiteral(
        "font-size: 10px; font-weight: 500; text-align: center; color: rgba(38, 38, 38, 1);"));
    layout->addWidget(body);
    return view;
}
