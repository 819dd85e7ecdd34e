/*
 * Builds the main window's tool column and turns its buttons and several menu bar entries into
 * commands. Buttons and menu entries for the same command share one slot, so the checks in that
 * slot hold for both routes. A command first checks what it needs, such as imported files or a
 * finished sync, and shows a short toast when that is lacking; then it opens a dialog or calls the
 * engine bridge. The sync mode button's caption follows the bridge's current mode and is read
 * again after the mode popup hides.
 */
#include "export/functions_widget.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app_menu_bar.h"
#include "common/configuration_manager.h"
#include "common/dialog_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "components/button.h"
#include "components/frame.h"
#include "components/info_bar.h"
#include "components/label.h"
#include "export/export_aaf.h"
#include "export/export_xml.h"
#include "settings/settings_dialog.h"
#include "userbits/user_bits.h"

FunctionsWidget::FunctionsWidget(QWidget* parent) : I18nWidget<QFrame>(parent)
{
    // The bridge pointer is still null while the widgets are built. The import and sync checks use
    // it, so no command may run before the next line has set it.
    setup_ui();
    _syncer = SyncSdkWrapper::instance();
    // Commands that need the engine are refused while an export writes; the column says why.
    connect(_syncer, &SyncSdkWrapper::engine_busy, this,
            [this] { ToastManager::instance()->show(translate("export_running_busy"), 2000, window()); });
}

void FunctionsWidget::setup_ui()
{
    setFixedWidth(Width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QSize icon_size(30, 30);
    // The captions given here are placeholders, replaced by _retranslate_ui at the end of the
    // setup. The buttons get their parent when they are added to a layout.
    const auto button = [&](const char* caption, const char* icon) {
        return new HoveredIconButton(QString::fromUtf8(caption), QIcon(QString::fromLatin1(icon)), icon_size,
                                     Qt::ToolButtonTextUnderIcon);
    };

    auto* export_group = new GroupFrame;
    layout->addWidget(export_group);
    auto* export_layout = new QVBoxLayout(export_group);
    export_layout->setContentsMargins(0, 12, 0, 12);
    export_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    export_layout->setSpacing(16);
    export_label = new Label(QString(), QStringLiteral("export"));
    export_xml_button = button("XML", ":/images/homepage_export_xml.png");
    export_aaf_button = button("AAF", ":/images/homepage_export_aaf.png");
    export_layout->addWidget(export_label, 0, Qt::AlignCenter);
    export_layout->addWidget(export_xml_button, 0, Qt::AlignHCenter);
    export_layout->addWidget(export_aaf_button);
    connect(export_xml_button, &QAbstractButton::clicked, this, &FunctionsWidget::export_xml);
    connect(export_aaf_button, &QAbstractButton::clicked, this, &FunctionsWidget::export_aaf);

    layout->addSpacing(10);

    auto* sync_group = new GroupFrame;
    layout->addWidget(sync_group);
    auto* sync_layout = new QVBoxLayout(sync_group);
    sync_layout->setContentsMargins(0, 16, 0, 16);
    sync_layout->setAlignment(Qt::AlignHCenter);
    sync_layout->setSpacing(16);
    show_sync_info_button = new CheckableIconButton(
        QStringLiteral("Sync Info"), QIcon(QStringLiteral(":/images/homepage_sync_info_p.png")),
        QIcon(QStringLiteral(":/images/homepage_sync_info.png")), icon_size, Qt::ToolButtonTextUnderIcon);
    read_audio_tc_button = button("Read AudioTC", ":/images/homepage_readaudiotc.png");
    smart_sync_button = button("Smart Sync", ":/images/homepage_smart_sync.png");
    set_user_bits_button = button("User Bits", ":/images/homepage_userbit.png");
    open_settings_button = button("Settings", ":/images/homepage_setting.png");
    // Checked before the connection, so that building the column runs no command.
    show_sync_info_button->setCheckable(true);
    // A button that is not checkable ignores setChecked, so the order of these two calls matters.
    show_sync_info_button->setChecked(true);
    // Unlike clicked, toggled also fires when code changes the checked state, so a later
    // setChecked that alters it would run the command.
    connect(show_sync_info_button, &QAbstractButton::toggled, this, &FunctionsWidget::show_sync_info);
    connect(read_audio_tc_button, &QAbstractButton::clicked, this, &FunctionsWidget::read_audio_tc);
    connect(smart_sync_button, &QAbstractButton::clicked, this, &FunctionsWidget::smart_sync);
    connect(set_user_bits_button, &QAbstractButton::clicked, this, &FunctionsWidget::set_user_bits);
    connect(open_settings_button, &QAbstractButton::clicked, this, &FunctionsWidget::open_settings);
    // The order of this list is the order of the buttons from top to bottom.
    for (QWidget* widget : std::initializer_list<QWidget*>{show_sync_info_button, read_audio_tc_button,
                                                           smart_sync_button, set_user_bits_button,
                                                           open_settings_button}) {
        sync_layout->addWidget(widget, 0, Qt::AlignHCenter);
    }

    // Needs the label and the buttons to exist, so it comes after the last of them has been
    // created.
    _retranslate_ui();

    AppMenuBar* bar = AppMenuBar::instance();
    bar->add_event(AppMenuBar::ExportXML, this, &FunctionsWidget::export_xml);
    bar->add_event(AppMenuBar::ExportAAF, this, &FunctionsWidget::export_aaf);
    bar->add_event(AppMenuBar::SystemSettings, this, &FunctionsWidget::open_system_settings);
    // Showing and hiding use QWidget's own slots; the cast gives the receiver the type those
    // members belong to.
    bar->add_event(AppMenuBar::ShowToolBar, static_cast<QWidget*>(this), &QWidget::show);
    bar->add_event(AppMenuBar::HideToolBar, static_cast<QWidget*>(this), &QWidget::hide);
    bar->add_event(AppMenuBar::SyncSettings, this, &FunctionsWidget::open_settings);
    bar->add_event(AppMenuBar::Feedback, this, &FunctionsWidget::open_feed_back);
}

// XML and AAF are format names and stay the same in each language. The sync mode caption depends
// on the mode as well as the language, so it has its own method.
void FunctionsWidget::_retranslate_ui()
{
    export_label->setText(translate("home_export"));
    export_xml_button->setText(QStringLiteral("XML"));
    export_aaf_button->setText(QStringLiteral("AAF"));
    show_sync_info_button->setText(translate("home_sync_info"));
    read_audio_tc_button->setText(translate("home_read_audio_tc"));
    smart_sync_button->setText(translate("home_smart_sync"));
    open_settings_button->setText(translate("home_settings"));
    _update_set_user_bits_button_text();
}

void FunctionsWidget::_update_set_user_bits_button_text()
{
    const char* key = nullptr;
    // Asks the singleton rather than _syncer, because this also runs during setup_ui, when _syncer
    // is not yet set.
    switch (SyncSdkWrapper::instance()->sync_type()) {
    case common::SyncType::TimeCodeAndUserBits:
        key = "sync_tc_ubits";
        break;
    case common::SyncType::TimeCodeAndDateTime:
        key = "sync_tc_date";
        break;
    case common::SyncType::TimeCodeAndSoundRoll:
        key = "sync_tc_sounddroll";
        break;
    case common::SyncType::TimeCode:
        key = "sync_tc_only";
        break;
    default:
        return;  // an unknown type leaves the caption as it was
    }
    set_user_bits_button->setText(translate(key));
}

// The popup hides before its Confirm stores the new mode: the caption is read once control is
// back in the event loop.
bool FunctionsWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer clears itself when the popup is destroyed, and comparing with it leaves out a
    // popup that has since been replaced.
    if (event->type() == QEvent::Hide && user_bits_widget && watched == user_bits_widget.data()) {
        // With the column as context, the pending call is dropped if the column is destroyed
        // within the 10 ms.
        QTimer::singleShot(10, this, &FunctionsWidget::_update_set_user_bits_button_text);
    }
    // The event is only observed here; the base class decides whether it is consumed.
    return I18nWidget<QFrame>::eventFilter(watched, event);
}

// A mouse cannot reach the column past a shown dialog, but assistive software presses buttons
// regardless of modality: the form opens once, as from the menu.
bool FunctionsWidget::_form_or_dialog_shown() const
{
    return DialogManager::instance().has_dialog_show();
}

bool FunctionsWidget::_ensure_imported()
{
    // Default is the one state that counts as nothing imported; a state between import and
    // finished sync passes here and is stopped by _ensure_synced.
    if (_syncer->state() == common::SyncState::Default) {
        ToastManager::instance()->show(translate("home_nofile_tip"), 1000, window());
        return false;
    }
    return true;
}

bool FunctionsWidget::_ensure_synced()
{
    if (_syncer->state() != common::SyncState::Synced) {
        ToastManager::instance()->show(translate("home_nosync_tip"), 1000, window());
        return false;
    }
    return true;
}

void FunctionsWidget::export_xml()
{
    // The order decides what the user sees: nothing while a dialog is open, the missing files tip
    // when nothing is imported, and the missing sync tip only when files are there. At most one
    // toast appears per press.
    if (_form_or_dialog_shown() || !_ensure_imported() || !_ensure_synced()) {
        return;
    }
    (new ExportXmlDialog(window()))->exec();  // deletes itself on close
}

void FunctionsWidget::export_aaf()
{
    if (_form_or_dialog_shown() || !_ensure_imported() || !_ensure_synced()) {
        return;
    }
    (new ExportAAFDialog(window()))->exec();
}

void FunctionsWidget::show_sync_info()
{
    if (!_ensure_imported()) {
        return;  // the button keeps its new look; the marks stay as they were
    }
    // Hands over the button's state after the toggle, so checked means the marks are shown.
    SyncSdkWrapper::instance()->set_signal_visible(show_sync_info_button->isChecked());
}

void FunctionsWidget::read_audio_tc()
{
    // The bridge is asked about a running export only once files are known to be imported; a
    // refusal ends the command without a call to the engine.
    if (!_ensure_imported() || _syncer->refuse_while_exporting()) {
        return;
    }
    SyncSdkWrapper::instance()->notify_read_audio_tc();
}

void FunctionsWidget::smart_sync()
{
    if (!_ensure_imported()) {
        return;
    }
    // Runs the sync with the values in force at the moment of the click: grouping and linear
    // timeline mode come from the stored settings, while mode, frame rate and the camera audio
    // choice come from the bridge.
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    const auto& settings = ConfigurationManager::instance().sync_settings;
    const bool auto_set_group = settings.auto_set_groups_enabled();
    const bool linear_time_mode = settings.linear_timeline_mode_enabled();
    const int sync_type = bridge->sync_type();
    const double fps = bridge->fps();
    bridge->sync(sync_type, fps, auto_set_group, linear_time_mode, bridge->is_keep_camera_audio());
}

void FunctionsWidget::set_user_bits()
{
    // A replaced popup is hidden already (it closes on any click outside it): it goes now.
    if (user_bits_widget) {
        // Deletion waits for the event loop, so the old popup lives a little longer; without the
        // filter its last events no longer reach this column.
        user_bits_widget->removeEventFilter(this);
        user_bits_widget->deleteLater();
    }
    user_bits_widget = new UserBitsWidget(set_user_bits_button, this);
    // The filter goes on after user_bits_widget is assigned, since eventFilter compares against
    // that pointer, and before the popup is shown, so its first hide is already seen.
    user_bits_widget->installEventFilter(this);
    user_bits_widget->show();
}

void FunctionsWidget::open_settings()
{
    // The settings commands check neither imported files nor a finished sync, so they work on an
    // empty project too. They pass the top-level window, not this narrow column.
    SettingDialogManager::instance()->show_dialog(window());
}

void FunctionsWidget::open_system_settings()
{
    SettingDialogManager::instance()->show_system(window());
}

void FunctionsWidget::open_feed_back()
{
    SettingDialogManager::instance()->show_feedback(window());
}
