/*
 * Lets the user pick a sync mode in a popup and applies it on Confirm. The radio buttons carry
 * common::SyncType values as their ids in button_group, which link the mode held by SyncSdkWrapper
 * to the button checked at construction and to the value confirm() sends back. Closing the view
 * also closes the surrounding window, through the event filter that UserBitsWidget installs on it.
 */
#include "userbits/user_bits.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

#include "common/sync_sdk_wrapper.h"
#include "components/button.h"
#include "components/line.h"
#include "data_collect.h"

// ---- UserBitsView

UserBitsView::UserBitsView(QWidget* parent) : I18nWidget<QWidget>(parent)
{
    _v_box_layout = new QVBoxLayout(this);
    _v_box_layout->setSpacing(0);
    _v_box_layout->setContentsMargins(20, 25, 20, 25);

    title = new QLabel;
    title->setStyleSheet(QStringLiteral("color: rgba(204, 204, 204, 1); font-weight: 700; font-size: 16px;"));
    _v_box_layout->addWidget(title, 0, Qt::AlignCenter);
    _v_box_layout->addSpacing(25);
    _v_box_layout->addWidget(new HorizontalLine);

    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(22, 32, 22, 30);
    choices->setSpacing(30);
    _tc_use_bits_check_box = new QRadioButton;
    _tc_date_check_box = new QRadioButton;
    _tc_sound_roll_check_box = new QRadioButton;
    _tc_check_box = new QRadioButton;
    for (QRadioButton* button : {_tc_use_bits_check_box, _tc_date_check_box, _tc_sound_roll_check_box, _tc_check_box}) {
        choices->addWidget(button);
    }
    _v_box_layout->addLayout(choices);
    _v_box_layout->addWidget(new HorizontalLine);
    _v_box_layout->addSpacing(25);

    confirm_button = new Button(QString(), QStringLiteral("textOnly"));
    confirm_button->setCursor(Qt::PointingHandCursor);
    connect(confirm_button, &QPushButton::clicked, this, &UserBitsView::confirm);
    _v_box_layout->addWidget(confirm_button, 0, Qt::AlignHCenter);

    button_group = new QButtonGroup(this);
    button_group->setExclusive(true);
    button_group->addButton(_tc_use_bits_check_box, common::SyncType::TimeCodeAndUserBits);
    button_group->addButton(_tc_date_check_box, common::SyncType::TimeCodeAndDateTime);
    button_group->addButton(_tc_sound_roll_check_box, common::SyncType::TimeCodeAndSoundRoll);
    button_group->addButton(_tc_check_box, common::SyncType::TimeCode);
    // The group returns null for a mode that none of the four buttons stands for; then no button
    // is preselected.
    if (QAbstractButton* current = button_group->button(SyncSdkWrapper::instance()->sync_type())) {
        current->setChecked(true);
    }

    // The labels and buttons were created without text, so this has to come after all of them
    // exist.
    _retranslate_ui();
    setAttribute(Qt::WA_TranslucentBackground);
}

void UserBitsView::_retranslate_ui()
{
    title->setText(translate("sync_ubit_titel"));
    _tc_use_bits_check_box->setText(translate("sync_tc_ubits"));
    _tc_date_check_box->setText(translate("sync_tc_date"));
    _tc_sound_roll_check_box->setText(translate("sync_tc_sounddroll"));
    _tc_check_box->setText(translate("sync_tc_only"));
    confirm_button->setText(translate("sync_ubit_confirm"));
}

// Closing hides the view without deleting it on the spot, so the button group can still be read
// afterwards. A refusal ends the method before anything is stored, synced or reported.
void UserBitsView::confirm()
{
    // Closing first: the popup hides before the mode is stored, and the tool column relabels
    // its button only after this returns to the event loop.
    close();
    const int sync_type = button_group->checkedId();
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // While an export writes, the mode stays as it was: it would not match the result shown.
    if (bridge->refuse_while_exporting())
        return;
    bridge->set_sync_type(sync_type);
    // The mode is the one setting that changes; the others are passed back as the wrapper holds
    // them.
    bridge->sync(sync_type, bridge->fps(), bridge->is_auto_set_group(), bridge->is_linear_time_mode(),
                 bridge->is_keep_camera_audio());
    DataCollector::instance()->user_bits(sync_type);
}

// The body ends at x = w - 8, where the arrow's base begins. For a 260 x 300 panel it spans x 1 to
// 252, and the arrow runs from there to its tip at (259, 150), with its base between y 143 and
// 157. simplified() merges the two into one outline.
void UserBitsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(38, 38, 38, 250));
    painter.setPen(Qt::transparent);
    const qreal w = width();
    const qreal h = height();
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, w - 9, h - 2), 8, 8);
    path.addPolygon(QPolygonF({QPointF(w - 8, h / 2 - 7), QPointF(w - 1, h / 2), QPointF(w - 8, h / 2 + 7)}));
    painter.drawPath(path.simplified());
}

// ---- UserBitsWidget

UserBitsWidget::UserBitsWidget(QWidget* target, QWidget* parent) : QWidget(parent), _target(target)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Popup makes this a top-level window despite its parent, and a click outside closes it
    // without passing through confirm().
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setMinimumWidth(285);
    auto* layout = new QHBoxLayout(this);
    _view = new UserBitsView(this);
    _view->installEventFilter(this);
    layout->addWidget(_view);
}

// The target must outlive the popup, as it is read at each show. Subtracting the top margin aligns
// the panel, not the window, with the target. With a target at (1000, 400) of height 40, a 260 x
// 300 panel and a margin of 9, the window moves to (750, 261); the panel then starts at y 270 and
// its middle is at 420, like the target's.
void UserBitsWidget::showEvent(QShowEvent* event)
{
    const QPoint target = _target->mapToGlobal(QPoint(0, 0));
    const int view_width = _view->width();
    const int view_height = _view->sizeHint().height();
    const int top_margin = layout()->contentsMargins().top();
    move(target.x() - view_width + 10, target.y() + _target->height() / 2 - view_height / 2 - top_margin);
    QWidget::showEvent(event);
}

// The base class's result is passed on, so the view still handles its own Close event.
bool UserBitsWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::Close) {
        close();
    }
    return QWidget::eventFilter(watched, event);
}
