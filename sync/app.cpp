/*
 * Builds the main window's central widget and wires its panels to one another. Setup runs in a
 * fixed order: the media panel, player and player manager come first, because the splitters,
 * shortcuts and menu handlers made after them use those pointers. A double-clicked media item
 * reaches the manager as a file path; the total slider's position goes on to the track panel, and
 * the track panel's progress goes back to the manager. The update check runs in its own thread and
 * reports to check_finished, which may open a dialog.
 */
#include "app.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QTimer>

#include <clocale>

#include "app_menu_bar.h"
#include "avlist/avlist_manager.h"
#include "avlist/menu_mixin.h"
#include "common/configuration_manager.h"
#include "common/language_manager.h"
#include "components/conflict_dialog.h"
#include "components/label.h"
#include "data_collect.h"
#include "export/functions_widget.h"
#include "player/player.h"
#include "read_audio_tc/read_audio_tc.h"
#include "player/player_sync_manager.h"
#include "track/track_container.h"
#include "update/check_for_updates_thread.h"
#include "update/new_version_notify_dialog.h"
#include "update/service_addresses.h"
#include "update/updater.h"
#include "utils.h"

App::App(QWidget* parent) : I18nWidget<QFrame>(parent)
{
    setup();
    ConfigurationManager::instance().init();
    // After the media panel's views: their own conflict marks are set before the dialog opens.
    connect(sdk(), &SyncSdkWrapper::sync_failed, this, &App::_on_sync_failed);
    // A zero timer fires once the event loop runs, so the constructor returns before the check
    // starts.
    QTimer::singleShot(0, this, &App::_check_for_updates);
}

void App::setup()
{
    // Under a locale with a decimal comma, C number parsing would stop at the point and read "1.5"
    // as 1.
    std::setlocale(LC_NUMERIC, "C");  // before any player exists
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(10, 10, 10, 22);
    setLayout(layout);
    setup_style_sheet();
    // This call creates avlist, player and player_manager. The vertical splitter takes in
    // horizontal_splitter, and the shortcuts and menu actions copy the pointers, so none of them
    // can move ahead of it.
    setup_horizontal_splitter();
    setup_vertical_splitter();
    setup_shortcuts();
    setup_app_menu_actions();
    setup_data_collection();
}

void App::setup_style_sheet()
{
    // Set on the parent rather than on this widget, the sheet reaches everything in the window.
    // Without a parent no style is applied.
    if (QWidget* window = parentWidget())
        window->setStyleSheet(utils::read_style_sheet(QStringLiteral("style.qss")));
}

void App::setup_horizontal_splitter()
{
    setup_avlist_player();
    horizontal_splitter = new QSplitter(Qt::Horizontal);
    horizontal_splitter->setHandleWidth(10);
    horizontal_splitter->setChildrenCollapsible(false);
    horizontal_splitter->addWidget(avlist);
    horizontal_splitter->addWidget(toolbar());
    // Sizes follow the order of addWidget and act as weights: QSplitter shares out the width it
    // has, so 850 and 1000 over 925 pixels give about 425 and 500, minimum sizes permitting.
    horizontal_splitter->setSizes({HorizontalSizes[0], HorizontalSizes[1]});
}

void App::setup_avlist_player()
{
    avlist = new AVListManager(this);
    player = new Player(this);
    auto* manager = new PlayerSyncManager(player, this);
    connect(player, &Player::eof_reached, manager, &PlayerSyncManager::on_eof_reached);
    player_manager = manager;
    // The path travels as a dynamic property of the item; an item without it yields an empty
    // string. With the manager as context, the connection ends when the manager is destroyed.
    connect(avlist, &AVListManager::itemDoubleClicked, manager, [manager](QWidget* item) {
        manager->start_single_file(item->property("filepath").toString());
    });
    // valueChanged is emitted for changes made by code as well as by dragging, so the track
    // panel's playhead follows both.
    connect(player->total_slider(), &QSlider::valueChanged, this, &App::on_total_slider_value_changed);
}

void App::setup_vertical_splitter()
{
    vertical_splitter = new QSplitter(Qt::Vertical);
    vertical_splitter->setHandleWidth(10);
    vertical_splitter->setChildrenCollapsible(false);
    vertical_splitter->addWidget(horizontal_splitter);
    track_container = new TrackContainer;
    vertical_splitter->addWidget(track_container);
    vertical_splitter->setSizes({VerticalSizes[0], VerticalSizes[1]});
    connect(track_container, &TrackContainer::overall_progress_changed, player_manager,
            &PlayerSyncManager::on_overall_progress_changed);
    // The splitter was created without a parent. The layout hands it to this widget, and with it
    // the panes it took in through addWidget.
    layout()->addWidget(vertical_splitter);
}

QFrame* App::toolbar()
{
    // The banner lies above the player in column 0, which takes the spare width; the functions
    // column spans both rows beside them. The player must exist already, as the grid only places
    // it.
    auto* frame = new QFrame(this);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(0, 1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* functions = new FunctionsWidget(this);
    grid->addWidget(_setup_banner(), 0, 0, Qt::AlignCenter);
    grid->addWidget(player, 1, 0);
    grid->addWidget(functions, 0, 1, 2, 1);
    frame->setLayout(grid);
    return frame;
}

void App::setup_shortcuts()
{
    // Delete and Backspace are bound here only: the Edit menu's Delete item merely shows the
    // key, so that each press reaches remove_files once.
    const struct {
        const char* keys;
        std::function<void()> handler;
    } shortcuts[] = {
        {"Space", [m = player_manager] { m->toggle_play_pause(); }},
        {"F", [m = player_manager] { m->toggle_play_pause(); }},
        {"Left", [m = player_manager] { m->play_prev_frame(); }},
        {"Right", [m = player_manager] { m->play_next_frame(); }},
        {"Ctrl+O", [a = avlist] { a->show_import_dialog(); }},
        {"Ctrl+A", [a = avlist] { a->select_all(); }},
        {"Backspace", [a = avlist] { a->remove_files(); }},
        {"Delete", [a = avlist] { a->remove_files(); }},
    };
    // A QShortcut answers by default whenever its window is active, whichever child has the focus.
    // The handlers hold copies of the pointers taken when the table was built, so replacing avlist
    // or player_manager later would not reach them.
    for (const auto& shortcut : shortcuts) {
        auto* key = new QShortcut(QKeySequence(QString::fromLatin1(shortcut.keys)), this);
        connect(key, &QShortcut::activated, this, shortcut.handler);
    }
}

void App::setup_app_menu_actions()
{
    AppMenuBar* bar = AppMenuBar::instance();
    bar->add_event(AppMenuBar::Import, avlist, &AVListManager::show_import_dialog);
    bar->add_event(AppMenuBar::DeleteFiles, avlist, &AVListManager::remove_files);
    bar->add_event(AppMenuBar::CopyTimecode, avlist, &AVListManager::copy_timecode);
    bar->add_event(AppMenuBar::SelectAllAudio, avlist, &AVListManager::select_all_audios);
    bar->add_event(AppMenuBar::SelectAllVideo, avlist, &AVListManager::select_all_videos);
    bar->add_event(AppMenuBar::SelectAllATC, avlist, &AVListManager::select_all_audio_tc_files);
    bar->add_event(AppMenuBar::RestoreLayout, this, &App::reset_layout);
    SyncSdkWrapper* bridge = sdk();
    bar->add_event(AppMenuBar::ReadATC, bridge, [bridge] { emit bridge->read_audio_tc_clicked(); });
    // The media panel answers a Read A-TC request with this dialog for its selected files.
    MenuMixin::set_read_audio_tc_opener([](QWidget* window, const MediaInfoList& records) {
        ReadAudioTCDialog::show_dialog(records, window);
    });
    bar->add_event(AppMenuBar::NewGroup, avlist, &AVListManager::create_new_sync_group);
    bar->add_event(AppMenuBar::CheckForUpdates, this, &App::_check_for_updates);
}

void App::setup_data_collection()
{
    DataCollector::instance()->bind_events();
}

void App::on_total_slider_value_changed(int value)
{
    // In single-file mode the slider does not stand for the whole timeline, so the track panel
    // keeps its position.
    if (player_manager->is_single_file_mode())
        return;
    const int maximum = player_manager->total_slider()->maximum();
    // A timeline without length has its playhead at the start.
    track_container->set_overall_progress(maximum > 0 ? double(value) / maximum : 0.0);
}

void App::reset_layout()
{
    horizontal_splitter->setSizes({HorizontalSizes[0], HorizontalSizes[1]});
    vertical_splitter->setSizes({VerticalSizes[0], VerticalSizes[1]});
}

void App::_on_sync_failed(const SyncInfoPtr& sync_info)
{
    // Closing deletes the dialog; the modal run ends first.
    auto* dialog = new ConflictDialog(conflict_groups(sync_info->iffyFiles), sync_info->iffyFiles, window());
    dialog->exec();
}

ClickableLabel* App::_setup_banner()
{
    _banner = new ClickableLabel(this);
    _banner->setMaximumWidth(500);
    _banner->setFixedHeight(46);
    // The picture is stretched to the label's size without keeping its proportions, so the banner
    // files should suit a strip 46 pixels high.
    _banner->setScaledContents(true);
    // A picture without words: assistive software names it by where it leads.
    _banner->setAccessibleName(QStringLiteral("Shop"));
    connect(_banner, &ClickableLabel::clicked, this, &App::_on_banner_clicked);
    _update_banner_image();
    return _banner;
}

namespace {

// The stored interface language, Auto resolved by the system locale.
int banner_language()
{
    return LanguageManager::instance().get_language(ConfigurationManager::instance().app_settings.language());
}

}  // namespace

void App::_update_banner_image()
{
    // Every language other than Chinese gets the English picture.
    _banner->setPixmap(QPixmap(banner_language() == LanguageManager::Language::Chinese
                                   ? QStringLiteral(":/images/banner_ch.png")
                                   : QStringLiteral(":/images/banner_en.png")));
}

void App::_on_banner_clicked()
{
    // Read once, so that the counted language name and the opened page agree.
    const int language = banner_language();
    const QString name = LanguageManager::instance().get_language_name(language);
    const QUrl page = service_addresses::shop_url(language == LanguageManager::Language::Chinese);
    // Counted first: the browser may take the focus or fail to open.
    DataCollector::instance()->click_banner(name, page.toString());
    QDesktopServices::openUrl(page);
}

void App::_retranslate_ui()
{
    // The banner is null until _setup_banner has run, and that method chooses the first picture
    // itself.
    if (_banner)
        _update_banner_image();
}

void App::_check_for_updates()
{
    if (!utils::is_compiled_code())
        return;
    updater::init_application();
    check_for_updates_thread = new CheckForUpdatesThread;
    // Both slots run in this widget's thread in the order they are connected: check_finished reads
    // the result before deleteLater is called on the thread object.
    connect(check_for_updates_thread, &QThread::finished, this, &App::check_finished);
    connect(check_for_updates_thread, &QThread::finished, check_for_updates_thread, &QObject::deleteLater);
    check_for_updates_thread->start();
}

void App::check_finished()
{
    // A check started from the menu may have replaced the field meanwhile: answer this one.
    auto* thread = qobject_cast<CheckForUpdatesThread*>(sender());
    // sender() is null when this public slot is called directly; the latest check then stands in,
    // if it still exists.
    if (!thread)
        thread = check_for_updates_thread;
    if (!thread)
        return;
    // The result is copied out of the thread. The dialog below runs its own event loop, in which
    // the finished thread may be deleted.
    const auto [exists, info] = thread->res;
    if (!exists)
        return;
    if (!info)
        return;
    auto* dialog = new NewVersionNotifyDialog(*info, window());
    dialog->exec();
}
