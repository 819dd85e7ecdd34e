// gtest entry point for the program's tests: one QApplication for the whole run, made before
// any test so that widgets, timers and queued signals work as they do in the program.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// "NAME=VALUE" entries of the test folder's environment, ending with nullptr; generated per
// test program by the build.
extern const char* const velmora_test_environment[];

#if defined(__SANITIZE_THREAD__)
#include "thread_sanitizer_suppressions.h"

// Beside main, so that every program test links it, as the program's entry point does.
extern "C" const char* __tsan_default_suppressions()
{
    return kThreadSanitizerSuppressions;
}
#endif

int main(int argc, char* argv[])
{
    for (const char* const* entry = velmora_test_environment; *entry != nullptr; ++entry) {
        const std::string assignment(*entry);
        const auto equals = assignment.find('=');
        if (equals != std::string::npos) {
            setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
        }
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
