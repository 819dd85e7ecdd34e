// The window's menu bar and the program's menu-event bus: menu items raise event numbers, and
// the part that owns a feature registers its handler for the number.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

class AppMenuBar : public QObject
{
    Q_OBJECT

public:
    enum EventType : int {
        About = 0,
        SystemSettings = 1,
        Import = 2,
        ExportXML = 3,
        ExportAAF = 4,
        SyncSettings = 5,
        DeleteFiles = 6,
        CopyTimecode = 7,
        SelectAllAudio = 8,
        SelectAllVideo = 9,
        SelectAllATC = 10,
        ReadATC = 11,
        NewGroup = 12,
        RestoreLayout = 13,
        HideToolBar = 14,
        ShowToolBar = 15,
        CenterWindow = 16,
        Help = 17,
        Feedback = 18,
        CheckForUpdates = 19,
    };

    // Made on the first call; it becomes a child of the window given to init and goes with it.
    static AppMenuBar* instance();

    // Fills the window's menu bar with the system, File, Edit, Window and Help menus.
    void init(QMainWindow* window);
    void _retranslate_ui();

    // Adds object's method to the handlers of event; adding the same method of the same object
    // again keeps one entry. The handler goes when its object is destroyed.
    template <class T>
    void add_event(int event, T* object, void (T::*method)())
    {
        static_assert(std::is_base_of_v<QObject, T>);
        const std::string key(reinterpret_cast<const char*>(&method), sizeof method);
        _add(event, object, key, [object, method] { (object->*method)(); });
    }
    // Adds a handler that lives as long as context (for ever without one); each call adds one.
    void add_event(int event, QObject* context, std::function<void()> func);

    // Logs the event and calls each of its handlers in turn. ("emit" is taken by Qt.)
    void emit_event(int event);
    // The path of the guarded items: nothing happens while a dialog is showing.
    void _triggered(int event);

    // The Edit menu's Delete item: it shows the key, which the central widget binds.
    QAction* delete_action() const { return _delete_action; }
    // Valid after init.
    QMenu* edit_menu() const { return _edit_menu; }

    // The help centre's page; the build's web service host unless set at run time.
    static QUrl help_center_url();
    static void set_help_center_url(const QUrl& url);

    void _show_about();
    void _link_to_help();
    void _centered_window(QMainWindow* window);

private:
    AppMenuBar() = default;

    void _init_system_menu(QMenuBar* menu_bar);
    void _init_file_menu(QMenuBar* menu_bar);
    void _init_edit_menu(QMenuBar* menu_bar);
    void _init_window_menu(QMenuBar* menu_bar);
    void _init_help_menu(QMenuBar* menu_bar);
    // A menu of the bar; all but the system menu are translucent and frameless.
    QMenu* _add_menu(QMenuBar* menu_bar, bool plain);
    // An item owned by this object. event < 0: no bus event; guarded items go through
    // _triggered, the others straight to emit_event.
    QAction* _action(const QKeySequence& shortcut, bool shortcut_in_context_menu);
    QAction* _bus_action(int event, bool guarded, const QKeySequence& shortcut = {},
                         bool shortcut_in_context_menu = false);

    struct Handler {
        QPointer<QObject> owner;
        bool owned = false;  // a handler with an owner goes with it
        std::string key;  // empty: never merged with another
        std::function<void()> call;
    };
    void _add(int event, QObject* owner, const std::string& key, std::function<void()> call);

    static QPointer<AppMenuBar> _instance;
    std::map<int, std::vector<Handler>> _events;
    QPointer<QMainWindow> _window;
    QMenu* _system_menu = nullptr;
    QMenu* _file_menu = nullptr;
    QMenu* _edit_menu = nullptr;
    QMenu* _window_menu = nullptr;
    QMenu* _help_menu = nullptr;
    QAction* _delete_action = nullptr;

    QAction* _about = nullptr;
    QAction* _personal_settings = nullptr;
    QAction* _import_files = nullptr;
    QAction* _export_xml = nullptr;
    QAction* _export_aaf = nullptr;
    QAction* _hide = nullptr;
    QAction* _exit = nullptr;
    QAction* _sync_settings = nullptr;
    QAction* _copy_timecode = nullptr;
    QAction* _select_all_audio = nullptr;
    QAction* _select_all_video = nullptr;
    QAction* _select_all_aTC = nullptr;
    QAction* _read_audio_tc = nullptr;
    QAction* _new_group = nullptr;
    QAction* _restore_layout = nullptr;
    QAction* _hide_tool_bar = nullptr;
    QAction* _show_tool_bar = nullptr;
    QAction* _center_window = nullptr;
    QAction* _help = nullptr;
    QAction* _feed_back = nullptr;
    QAction* _check_for_updates = nullptr;
};
