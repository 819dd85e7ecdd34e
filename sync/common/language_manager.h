// The process-wide owner of the installed interface-language catalogue.
#pragma once

#include <QString>
#include <memory>

class QTranslator;

class LanguageManager {
public:
    // Interface-language numbers as AppSettings stores them.
    struct Language {
        static constexpr int Auto = 0;
        static constexpr int English = 1;
        static constexpr int Chinese = 2;
    };

    static LanguageManager& instance();

    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;
    ~LanguageManager();

    // Installs the catalogue for language (Auto follows the system locale), records the
    // requested number in the app settings and, when need_save, writes them. False when that
    // write failed (the language is switched all the same).
    bool set_language(int language, bool need_save = true);
    // Auto resolved to English or Chinese; every other number unchanged.
    int get_language(int language) const;
    // "zh-CN" for Chinese (Auto resolved), "en-US" otherwise.
    QString get_language_name(int language) const;

private:
    LanguageManager();
    // True when the system locale's language is Chinese, in any script or territory.
    static bool _is_cn();

    static LanguageManager* _instance;
    std::unique_ptr<QTranslator> _translator;
};
