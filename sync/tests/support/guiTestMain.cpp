// gtest entry point for the program's tests: one QApplication for the whole run, made before
// any test so that widgets, timers and queued signals work as they do in the program.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
