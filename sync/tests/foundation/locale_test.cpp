/*
 * Checks that configure_media_locale() gives numbers and collation the "C" rules while character
 * types and times keep the user's locale. One fixture changes the locale inside the test process
 * and restores it afterwards. The last test starts this same executable again with a German
 * environment, because the effect of creating the application object can be seen only in a fresh
 * process.
 */
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "common/media_locale.h"

namespace {

// A null name asks for the current setting without changing it. The result is copied into a string
// because a later setlocale call may overwrite the C library's buffer.
std::string category(int which) { return std::setlocale(which, nullptr); }

// Shows which decimal sign the C library's formatting really uses, independent of the category
// names.
std::string print_one_and_a_half()
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    return buffer;
}

// Puts the whole process locale back after each test.
class MediaLocale : public testing::Test {
protected:
    // For LC_ALL the text describes all categories together, so one call in TearDown can restore a
    // mixed state.
    void SetUp() override { saved = category(LC_ALL); }
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
    std::string saved;
};

TEST_F(MediaLocale, DecimalCommaLocaleGetsThePointBackAndKeepsCharacterTypes)
{
    // What creating the application object does under a German user's environment.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/install-deps.sh does it)";
    // Makes sure the comma is in force first; otherwise the point found later would prove nothing.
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

// POSIX stands for the same rules as "C", but the name read back must be exactly "C".
TEST_F(MediaLocale, PosixIsSetToC)
{
    std::setlocale(LC_ALL, "POSIX");
    configure_media_locale();
    EXPECT_EQ(category(LC_NUMERIC), "C");
    EXPECT_EQ(category(LC_COLLATE), "C");
}

// A fresh process under a decimal-comma locale: its application object takes the locale from
// the environment, then the guard puts numbers and collation back to "C".
TEST(MediaLocaleProcess, AfterTheApplicationObject)
{
    // The same test body serves both processes: the variable marks the child, which does the
    // checks and returns before it could start another child.
    if (qEnvironmentVariableIsSet("VELMORA_LOCALE_CHILD")) {
        ASSERT_EQ(category(LC_NUMERIC), "de_DE.UTF-8");
        ASSERT_EQ(print_one_and_a_half(), "1,5");
        configure_media_locale();
        EXPECT_EQ(category(LC_NUMERIC), "C");
        EXPECT_EQ(category(LC_COLLATE), "C");
        EXPECT_EQ(category(LC_CTYPE), "de_DE.UTF-8");
        EXPECT_EQ(print_one_and_a_half(), "1.5");
        return;
    }
    // Tries the locale in the parent so a machine without it skips the test, then sets numbers
    // back to "C" at once.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/install-deps.sh does it)";
    std::setlocale(LC_NUMERIC, "C");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_LOCALE_CHILD", "1");
    // LC_ALL outranks LANG and the single LC_ variables, so whatever the parent inherited cannot
    // interfere.
    environment.insert("LC_ALL", "de_DE.UTF-8");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=MediaLocaleProcess.AfterTheApplicationObject"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 would also come from a filter that matches no test or from a skipped one,
    // so the output must report one passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
