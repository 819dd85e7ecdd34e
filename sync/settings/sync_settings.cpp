/*
 * Arranges five option groups on a scrolling page, with Reset and Done below, and carries their
 * edits into effect. Reset puts the controls back to defaults and leaves the stored settings
 * alone. Done first asks the engine whether an export is running, then moves the values from the
 * controls to the shared record, from there to storage, and finally to the engine. The dialog
 * closes only if storing succeeded. The codec group is folded away until its toggle is clicked.
 */
#include "settings/sync_settings.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/configuration_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "components/button.h"
#include "components/info_bar.h"
#include "settings/codec_support_settings.h"
#include "settings/export_settings.h"
#include "settings/option_groups.h"

// parent is kept as the window to close and to show toasts over, not passed to QWidget; the page
// gets its Qt parent when it is added to the dialog's stack.
SyncSettings::SyncSettings(QWidget* parent) : QWidget(nullptr), _parent(parent)
{
    // The groups have to exist before _setup_ui(), which places them in its layouts and so gives
    // them their parents.
    _import_settings = new ImportSettings();
    _sync_behavior_settings = new SynchronisationBehaviorSettings();
    _export_settings = new ExportSettings();
    _other_settings = new OtherOptions();
    _codec_settings = new CodecSupportSettings();
    _set_style_sheet();
    _setup_ui();
}

void SyncSettings::_setup_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(40, 20, 40, 40);
    root->setSpacing(0);

    scroll_area = new QScrollArea();
    scroll_area->setContentsMargins(0, 0, 0, 0);
    scroll_area->setWidgetResizable(true);
    // The bars are hidden, not absent: the page still scrolls with the wheel, and
    // _set_codec_visible() moves the vertical bar's value.
    scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* settings_frame = new QFrame();
    settings_frame->setObjectName(QStringLiteral("settingsFrame"));
    auto* grid = new QGridLayout(settings_frame);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    scroll_area->setWidget(settings_frame);
    root->addWidget(scroll_area);
    grid->setContentsMargins(0, 0, 0, 10);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);

    auto* left = new QVBoxLayout();
    left->setSpacing(20);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(_import_settings, 0);
    // The stretch of 1 here and on the export group gives spare height to one group per column, so
    // both columns end at the same line.
    left->addWidget(_sync_behavior_settings, 1);
    grid->addLayout(left, 0, 0);
    auto* right = new QVBoxLayout();
    right->setSpacing(20);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(_export_settings, 1);
    right->addWidget(_other_settings, 0);
    grid->addLayout(right, 0, 1);

    auto* codec_header = new QHBoxLayout();
    codec_header->setSpacing(10);
    codec_header->setContentsMargins(0, 10, 0, 0);
    coedec_support_label = new QLabel();
    coedec_support_label->setObjectName(QStringLiteral("codec"));
    codec_header->addWidget(coedec_support_label);
    codec_toggle_button = new ToggleButton();
    connect(codec_toggle_button, &QPushButton::clicked, this, &SyncSettings::_set_codec_visible);
    codec_header->addWidget(codec_toggle_button);
    grid->addLayout(codec_header, 1, 0, 1, 2, Qt::AlignCenter);

    // Starts folded; _set_codec_visible() shows it when the toggle becomes checked.
    _codec_settings->hide();
    grid->addWidget(_codec_settings, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);

    root->addSpacing(40);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(80);
    buttons->setAlignment(Qt::AlignCenter);
    cancel_button = new QPushButton();
    cancel_button->setProperty("style", QStringLiteral("secondary"));
    // Despite its name, the button resets the controls and leaves the dialog open. The defaults
    // take effect only if Done follows.
    connect(cancel_button, &QPushButton::clicked, this, &SyncSettings::reset);
    buttons->addWidget(cancel_button);
    done_button = new QPushButton();
    done_button->setProperty("style", QStringLiteral("primary"));
    connect(done_button, &QPushButton::clicked, this, &SyncSettings::done);
    buttons->addWidget(done_button);
    root->addLayout(buttons);
    _retranslate_ui();
}

void SyncSettings::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(
        "#settingsFrame { background: transparent; }\n"
        "#codec { color: #999893; font-weight: 700; font-size: 16px; }\n"
        "ToggleButton { width: 20px; height: 20px; border: none; border-radius: 4px;"
        " background-image: url(:/images/setting_codec_support_expand.svg); background-repeat: no-repeat;"
        " background-position: center; background-origin: content; outline: none; }\n"
        "ToggleButton:hover { background: rgba(255, 255, 255, 0.05);"
        " background-image: url(:/images/setting_codec_support_expand.svg); }\n"
        "ToggleButton:checked { background-image: url(:/images/setting_codec_support_fold.svg); }\n"
        "QLineEdit { border: 1px solid rgba(102, 102, 102, 1); min-width: 20px; }\n"
        "Label[style=\"subTitle\"] { font-size: 16px; font-weight: 700; color: rgba(140, 140, 140, 1); }\n"
        "CustomComboBox { background: rgba(77, 77, 77, 1); }"));
}

void SyncSettings::_set_codec_visible()
{
    // The group of an earlier click stops where it is.
    delete animation;
    // The group is kept after it finishes, since start() does not delete it by default. The next
    // click deletes it, or the page does as its parent.
    animation = new QParallelAnimationGroup(this);
    const bool open = codec_toggle_button->isChecked();
    // Shown before the scroll starts, because the page must grow for the bar to have room to move.
    _codec_settings->setVisible(open);
    QScrollBar* bar = scroll_area->verticalScrollBar();
    auto* scroll = new QPropertyAnimation(bar, "value");
    scroll->setDuration(300);
    scroll->setStartValue(bar->value());
    // 1000 stands for "as far down as possible": the bar clamps values to its range. With a
    // maximum of 420, a linear scroll from 0 reaches the end after 126 of the 300 ms and stays
    // there.
    scroll->setEndValue(open ? 1000 : 0);
    animation->addAnimation(scroll);
    animation->start();
}

void SyncSettings::reset()
{
    // Only controls change here. The shared record keeps its values, so closing without Done and
    // opening the dialog again brings the former choices back.
    _import_settings->reset();
    _export_settings->reset();
    _sync_behavior_settings->reset();
    _other_settings->reset();
    _codec_settings->reset();
}

void SyncSettings::done()
{
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // While an export writes the engine cannot take new options: nothing is stored either, so
    // that the file, this page and the engine keep agreeing. The edits stay on screen for a
    // later Done.
    if (bridge->refuse_while_exporting()) {
        // The toast goes over the dialog while that exists, otherwise over this page.
        ToastManager::instance()->show(translate("export_running_busy"), 2000, _parent ? _parent.data() : this);
        return;
    }
    // All groups must write to the shared record before it is stored and converted below; a group
    // saved later would miss both the file and the engine.
    _import_settings->save();
    _sync_behavior_settings->save();
    _export_settings->save();
    _other_settings->save();
    _codec_settings->save();
    ConfigurationManager& configuration = ConfigurationManager::instance();
    // The result is kept rather than acted on at once, so the engine gets the new options even
    // when storing fails. The choices then hold for this run.
    const bool stored = configuration.save();
    // These two values are not settings of this page. They are read from the engine and passed
    // back in the converted settings, so the conversion works with its current state.
    const int sync_type = bridge->sync_type();
    const bool keep_camera_audio = bridge->is_keep_camera_audio();
    bridge->set_settings(configuration.sync_settings.to_sdk_settings(sync_type, keep_camera_audio));
    if (!stored) {
        // The edits stay on screen so that a later Done can store them.
        ToastManager::instance()->show(translate("setting_save_failed"), 3000, _parent ? _parent.data() : this);
        return;
    }
    if (_parent) {
        // Closing sends the Close event through which SettingDialogManager forgets the dialog.
        _parent->close();
    }
}

void SyncSettings::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QWidget::changeEvent(event);
}

void SyncSettings::_retranslate_ui()
{
    coedec_support_label->setText(translate("setting_codec_support_title"));
    // The toggle shows only an icon, so it borrows the heading as its name for screen readers. The
    // heading must be translated first, or the name would stay in the previous language.
    codec_toggle_button->setAccessibleName(coedec_support_label->text());
    cancel_button->setText(translate("setting_btn_reset"));
    done_button->setText(translate("setting_btn_done"));
}
