// The main window's central widget: media panel beside banner, player and tool column, the
// track panel below both; its shortcuts, menu-event handlers and the hand-off of a sync that
// ended in conflicts to the conflict dialog.
#pragma once

#include <QFrame>

#include <QPointer>

#include "common/i18n_extensions.h"
#include "common/sync_sdk_wrapper.h"

class AVListManager;
class CheckForUpdatesThread;
class ClickableLabel;
class Player;
class PlayerSyncManager;
class QSplitter;
class TrackContainer;

class App : public I18nWidget<QFrame>
{
    Q_OBJECT

public:
    // Default pane sizes: media panel and right pane, upper split and track panel.
    static constexpr int HorizontalSizes[2] = {850, 1000};
    static constexpr int VerticalSizes[2] = {500, 300};

    // parent: the main window, whose style sheet the central widget sets.
    explicit App(QWidget* parent);

    AVListManager* avlist = nullptr;
    Player* player = nullptr;
    PlayerSyncManager* player_manager = nullptr;
    QSplitter* horizontal_splitter = nullptr;
    QSplitter* vertical_splitter = nullptr;
    TrackContainer* track_container = nullptr;
    // The latest update check; each check deletes itself once it has finished.
    QPointer<CheckForUpdatesThread> check_for_updates_thread;

public slots:
    void on_total_slider_value_changed(int value);
    void reset_layout();
    void check_finished();

protected:
    void _retranslate_ui() override;

private slots:
    void _on_sync_failed(const SyncInfoPtr& sync_info);
    void _on_banner_clicked();
    void _check_for_updates();

private:
    void setup();
    void setup_style_sheet();
    void setup_horizontal_splitter();
    void setup_avlist_player();
    void setup_vertical_splitter();
    QFrame* toolbar();
    void setup_shortcuts();
    void setup_app_menu_actions();
    void setup_data_collection();
    ClickableLabel* _setup_banner();
    void _update_banner_image();

    ClickableLabel* _banner = nullptr;
};
