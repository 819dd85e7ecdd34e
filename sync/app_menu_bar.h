// The window's menu bar and the program's menu-event bus: menu items raise event numbers, and
// the part that owns a feature registers its handler for the number.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;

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

private:
    AppMenuBar() = default;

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
};
