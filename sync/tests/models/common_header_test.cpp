#include <gtest/gtest.h>

#include "common/common.h"

// The package header alone is enough to reach every manager and the translation mixin.
TEST(CommonHeader, ReachesTheManagersAndTheMixin)
{
    EXPECT_EQ(&ConfigurationManager::instance(), &ConfigurationManager::instance());
    EXPECT_EQ(&GroupManager::instance(), &GroupManager::instance());
    EXPECT_EQ(&LanguageManager::instance(), &LanguageManager::instance());
    EXPECT_EQ(&DialogManager::instance(), &DialogManager::instance());
    const QString key = QStringLiteral("a_key_in_no_catalogue");
    EXPECT_EQ(I18nMixin::translate(key), key);
}
