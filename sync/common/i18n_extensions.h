// Translation by key: every visible text is a key looked up in context "sync" of the installed
// catalogue, and translated widgets set their texts again when the language changes.
#pragma once

#include <QEvent>
#include <QString>

class I18nMixin {
public:
    virtual ~I18nMixin() = default;

    // The text of key in the installed catalogue; the key itself when the catalogue lacks it.
    static QString translate(const char* key);
    static QString translate(const QString& key);

protected:
    // Sets the widget's translated texts; widgets call it once at the end of their set-up.
    virtual void _retranslate_ui() {}
    // Retranslates on a language change; other events are left alone.
    void handle_change_event(QEvent* event);
};

// Base for translated widgets: I18nWidget<QWidget>, I18nWidget<QDialog>, ... The widget's own
// Qt handling of every change event stays in place.
template <class Base>
class I18nWidget : public Base, public I18nMixin {
public:
    using Base::Base;

protected:
    void changeEvent(QEvent* event) override
    {
        handle_change_event(event);
        Base::changeEvent(event);
    }
};
