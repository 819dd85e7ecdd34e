// The titled, rounded frame shared by the option groups of the sync-settings page, and the two
// operations through which the page drives every group.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QLayout;

class SettingsGroupFrame : public QFrame
{
    Q_OBJECT

public:
    explicit SettingsGroupFrame(const QString& title);

    void set_layout(QLayout* layout);
    void set_title(const QString& title);

    // Controls into the shared record (memory only); the base has nothing to store.
    virtual void save() {}
    // Controls back to the built-in defaults; nothing is stored.
    virtual void reset() {}

    QLabel* title_label;
    QFrame* content;

private:
    void _set_style_sheet();
};

// "True" / "False", as the settings log lines write booleans.
inline const char* bool_text(bool value)
{
    return value ? "True" : "False";
}
