#include <gtest/gtest.h>

#include "common/common.h"

#include <type_traits>

// The package header alone is enough to reach every manager, the mixin and the widget helpers.
TEST(CommonHeader, ReachesTheManagersAndTheMixin)
{
    EXPECT_EQ(&ConfigurationManager::instance(), &ConfigurationManager::instance());
    EXPECT_EQ(&GroupManager::instance(), &GroupManager::instance());
    EXPECT_EQ(&LanguageManager::instance(), &LanguageManager::instance());
    EXPECT_EQ(&DialogManager::instance(), &DialogManager::instance());
    const QString key = QStringLiteral("a_key_in_no_catalogue");
    EXPECT_EQ(I18nMixin::translate(key), key);
    static_assert(std::is_class_v<WidgetExtension>);
    static_assert(std::is_base_of_v<QValidator, SpcicalCharacterValidator>);
}
