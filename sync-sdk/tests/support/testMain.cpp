// gtest entry point of the engine's test programs: each runs in a temporary folder of its own,
// which goes with everything the tests made in it when the program ends.
#include <gtest/gtest.h>

#include "support/testSupport.h"

int main(int argc, char** argv) {
    // Static, so that it goes after the folders and media the tests keep in statics of their own.
    static const keelwork_test::ProcessTempFolder temporary;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
