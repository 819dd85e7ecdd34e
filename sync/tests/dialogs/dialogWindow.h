// A shown top-level window for the overlays to cover, and small helpers to look at them.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>

#include "common/language_manager.h"
#include "utils.h"

namespace dialogs_test {

// A 1440 x 900 window styled like the main window, shown and exposed; the interface in English.
inline std::unique_ptr<QWidget> shown_window(int width = 1440, int height = 900)
{
    static const bool english = [] {
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        return true;
    }();
    (void)english;
    auto window = std::make_unique<QWidget>();
    window->setStyleSheet(utils::read_style_sheet(QStringLiteral("style.qss")));
    window->resize(width, height);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        ADD_FAILURE() << "window not exposed";
    }
    return window;
}

// The text of the dialog's child label with that object name, or "<missing>".
inline QString label_text(const QWidget* root, const char* object_name)
{
    const auto* label = root->findChild<QLabel*>(QString::fromLatin1(object_name));
    return label ? label->text() : QStringLiteral("<missing>");
}

}  // namespace dialogs_test
