// The main window's tool column: the export group (XML, AAF) and the sync group (Sync Info,
// Read Audio TC, Smart Sync, sync mode, Settings). The commands change nothing themselves: they
// go through the bridge, the export dialogs, the Sync Mode popup and the settings manager.
#pragma once

#include <QFrame>
#include <QPointer>

#include "common/i18n_extensions.h"

class CheckableIconButton;
class HoveredIconButton;
class Label;
class SyncSdkWrapper;
class UserBitsWidget;

class FunctionsWidget : public I18nWidget<QFrame>
{
    Q_OBJECT

public:
    static constexpr int Width = 100;

    explicit FunctionsWidget(QWidget* parent = nullptr);

    void setup_ui();

    Label* export_label = nullptr;
    HoveredIconButton* export_xml_button = nullptr;
    HoveredIconButton* export_aaf_button = nullptr;
    CheckableIconButton* show_sync_info_button = nullptr;
    HoveredIconButton* read_audio_tc_button = nullptr;
    HoveredIconButton* smart_sync_button = nullptr;
    HoveredIconButton* set_user_bits_button = nullptr;
    HoveredIconButton* open_settings_button = nullptr;
    // The Sync Mode popup opened last; none before the first.
    QPointer<UserBitsWidget> user_bits_widget;

public slots:
    void export_xml();
    void export_aaf();
    void show_sync_info();
    void read_audio_tc();
    void smart_sync();
    void set_user_bits();
    void open_settings();
    void open_system_settings();
    void open_feed_back();

protected:
    void _retranslate_ui() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _update_set_user_bits_button_text();
    bool _form_or_dialog_shown() const;
    // True when files are imported; otherwise tells the user so.
    bool _ensure_imported();
    bool _ensure_synced();

    SyncSdkWrapper* _syncer = nullptr;
};
