#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "common/media_locale.h"

namespace {

std::string category(int which) { return std::setlocale(which, nullptr); }

std::string print_one_and_a_half()
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    return buffer;
}

// Puts the whole process locale back after each test.
class MediaLocale : public testing::Test {
protected:
    void SetUp() override { saved = category(LC_ALL); }
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
    std::string saved;
};

TEST_F(MediaLocale, DecimalCommaLocaleGetsThePointBackAndKeepsCharacterTypes)
{
    // What creating the application object does under a German user's environment.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/install-deps.sh does it)";
    ASSERT_EQ(print_one_and_a_half(), "1,5");
    configure_media_locale();
    EXPECT_EQ(category(LC_NUMERIC), "C");
    EXPECT_EQ(category(LC_COLLATE), "C");
    EXPECT_EQ(category(LC_CTYPE), "de_DE.UTF-8");
    EXPECT_EQ(category(LC_TIME), "de_DE.UTF-8");
    EXPECT_EQ(print_one_and_a_half(), "1.5");
    configure_media_locale();  // again: harmless
    EXPECT_EQ(category(LC_NUMERIC), "C");
}

TEST_F(MediaLocale, PosixIsSetToC)
{
    std::setlocale(LC_ALL, "POSIX");
    configure_media_locale();
    EXPECT_EQ(category(LC_NUMERIC), "C");
    EXPECT_EQ(category(LC_COLLATE), "C");
}

}  // namespace
