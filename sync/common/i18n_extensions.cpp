/*
 * Looks texts up through QCoreApplication at each call, so a newly installed translator counts
 * from the next lookup.
 */
#include "common/i18n_extensions.h"

#include <QCoreApplication>

namespace {
constexpr char kContext[] = "sync";
}

QString I18nMixin::translate(const char* key)
{
    return QCoreApplication::translate(kContext, key);
}

QString I18nMixin::translate(const QString& key)
{
    // The temporary UTF-8 buffer lives until this call returns.
    return translate(key.toUtf8().constData());
}

void I18nMixin::handle_change_event(QEvent* event)
{
    if (event && event->type() == QEvent::LanguageChange) {
        _retranslate_ui();
    }
}
