# The tool column's commands run the real engine through the bridge's test fixture; libltc makes
# and reads the recorder's timecode. Settings, engine files and logs stay in a folder of their own.
target_sources(${target} PRIVATE ${folder}/../bridge/bridgeFixture.cpp)
target_include_directories(${target} PRIVATE ${folder}/../bridge)
target_link_libraries(${target} PRIVATE ltc)
set(tools_data_home ${CMAKE_BINARY_DIR}/test-data-tools)
file(MAKE_DIRECTORY ${tools_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${tools_data_home}" "LC_ALL=C.UTF-8")
