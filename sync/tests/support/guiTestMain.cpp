// gtest entry point for the program's tests: one QApplication for the whole run, made before
// any test so that widgets, timers and queued signals work as they do in the program.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#define VELMORA_SANITIZER_HOOKS_HERE  // this executable hands the sanitizers their lists
#include "leak_check.h"
#include "thread_sanitizer_suppressions.h"

// "NAME=VALUE" entries of the test folder's environment, ending with nullptr; generated per
// test program by the build.
extern const char* const velmora_test_environment[];

namespace {

// CTest runs every test case as a process of its own, side by side: each gets a data folder
// (daily log, engine log, settings) of its own, inside the folder's data home when it names one,
// so that no test reads another's lines. A passing run leaves nothing; a failing one keeps its
// folder and says where it is.
std::string own_data_home()
{
    const char* shared = std::getenv("XDG_DATA_HOME");
    std::error_code error;
    std::filesystem::path parent = shared != nullptr && *shared != '\0'
                                       ? std::filesystem::path(shared)
                                       : std::filesystem::temp_directory_path(error);
    std::filesystem::create_directories(parent, error);
    std::string pattern = (parent / "velmora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(("cannot make a data folder in " + parent.string()).c_str());
        std::exit(EXIT_FAILURE);
    }
    return pattern;
}

}  // namespace

int main(int argc, char* argv[])
{
    keep_gl_driver_for_leak_check();
    for (const char* const* entry = velmora_test_environment; *entry != nullptr; ++entry) {
        const std::string assignment(*entry);
        const auto equals = assignment.find('=');
        if (equals != std::string::npos) {
            setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
        }
    }
    const std::string data_home = own_data_home();
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code error;
    if (result == 0)
        std::filesystem::remove_all(data_home, error);
    else
        std::fprintf(stderr, "The data folder of this run is kept: %s\n", data_home.c_str());
    return result;
}
