/*
 * Swaps the translator installed in the application and keeps the chosen language number in the
 * app settings. set_language resolves Auto through get_language to pick a catalogue, but stores
 * the number as given.
 */
#include "common/language_manager.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "common/configuration_manager.h"

LanguageManager* LanguageManager::_instance = nullptr;

LanguageManager& LanguageManager::instance()
{
    if (!_instance) {
        _instance = new LanguageManager();
    }
    return *_instance;
}

LanguageManager::LanguageManager() = default;

// Defined here because unique_ptr needs the complete QTranslator type, which the header only
// declares.
LanguageManager::~LanguageManager() = default;

bool LanguageManager::set_language(int language, bool need_save)
{
    // The previous catalogue goes first, so only one from this manager is installed at a time.
    if (_translator) {
        QCoreApplication::removeTranslator(_translator.get());
    }
    auto translator = std::make_unique<QTranslator>();
    const bool chinese = get_language(language) == Language::Chinese;
    // A catalogue that does not load leaves an empty translator: texts then show their keys.
    (void)translator->load(chinese ? QStringLiteral(":/i18n/language.zh-CN.qm")
                                   : QStringLiteral(":/i18n/language.en-US.qm"));
    _translator = std::move(translator);
    QCoreApplication::installTranslator(_translator.get());

    ConfigurationManager& configuration = ConfigurationManager::instance();
    // Storing 0 for Auto, not the resolved language, leaves the choice to the system locale
    // whenever the number is resolved again.
    configuration.app_settings.set_language(language);
    return !need_save || configuration.save_app_settings();
}

int LanguageManager::get_language(int language) const
{
    if (language == Language::Auto) {
        return _is_cn() ? Language::Chinese : Language::English;
    }
    return language;
}

QString LanguageManager::get_language_name(int language) const
{
    // A number outside the known ones, such as 7, also gives en-US.
    return get_language(language) == Language::Chinese ? QStringLiteral("zh-CN")
                                                       : QStringLiteral("en-US");
}

bool LanguageManager::_is_cn()
{
    return QLocale::system().language() == QLocale::Chinese;
}
