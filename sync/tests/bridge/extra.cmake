# libltc makes the recorder's timecode and reads it back.
target_sources(${target} PRIVATE ${folder}/bridgeFixture.cpp)
target_link_libraries(${target} PRIVATE ltc)
# The start-up test runs the program itself.
add_dependencies(${target} velmora-tc-sync)
