# libltc makes the recorder's timecode and reads it back.
target_sources(${target} PRIVATE ${folder}/bridgeFixture.cpp)
target_link_libraries(${target} PRIVATE ltc)
# The start-up test runs the program itself.
add_dependencies(${target} velmora-tc-sync)
# Any Qt warning fails a bridge test; a private runtime folder keeps Qt's own start-up quiet.
set(bridge_runtime_dir ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${bridge_runtime_dir})
file(CHMOD ${bridge_runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
list(APPEND VELMORA_TEST_ENVIRONMENT "QT_FATAL_WARNINGS=1" "XDG_RUNTIME_DIR=${bridge_runtime_dir}")
