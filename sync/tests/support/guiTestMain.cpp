// gtest entry point for the program's tests: one QApplication for the whole run, made before
// any test so that widgets, timers and queued signals work as they do in the program.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/testSupport.h"

#define VELMORA_SANITIZER_HOOKS_HERE  // this executable hands the sanitizers their lists
#include "leak_check.h"
#include "thread_sanitizer_suppressions.h"

// "NAME=VALUE" entries of the test folder's environment, ending with nullptr; generated per
// test program by the build.
extern const char* const velmora_test_environment[];

namespace {

// CTest runs every test case as a process of its own, side by side: each gets a data folder
// (daily log, engine log, settings) of its own, inside the folder's data home when it names one,
// so that no test reads another's lines. It goes when the process ends, as its temporary folder
// does.
std::filesystem::path data_home_parent()
{
    const char* shared = std::getenv("XDG_DATA_HOME");
    return shared != nullptr && *shared != '\0' ? std::filesystem::path(shared)
                                                : std::filesystem::temp_directory_path();
}

}  // namespace

int main(int argc, char* argv[])
{
    keep_gl_driver_for_leak_check();
    // Static, so that they go after the folders and media the tests keep in statics of their own.
    static const keelwork_test::ProcessTempFolder temporary;
    for (const char* const* entry = velmora_test_environment; *entry != nullptr; ++entry) {
        const std::string assignment(*entry);
        const auto equals = assignment.find('=');
        if (equals != std::string::npos) {
            setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
        }
    }
    static const keelwork_test::TempDir data_home(data_home_parent());
    setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
