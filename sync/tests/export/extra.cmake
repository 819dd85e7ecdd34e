# The export tests keep their settings and engine files in a data folder of their own, drive the
# real engine on media made by ffmpeg and libltc (the bridge tests' fixture), and read the files
# written back with independent tools: xmllint, Python's ElementTree and urllib, the AAF reader.
set(export_data_home ${CMAKE_BINARY_DIR}/test-data-export)
file(MAKE_DIRECTORY ${export_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${export_data_home}")
find_package(nlohmann_json REQUIRED)
target_sources(${target} PRIVATE
  ${folder}/../bridge/bridgeFixture.cpp
  ${CMAKE_SOURCE_DIR}/sync-sdk/tests/AAF/aafReadBack.cpp
  ${folder}/../update/httpsStub.cpp ${folder}/../update/httpsStub.h)
target_include_directories(${target} PRIVATE ${folder}/../bridge ${CMAKE_SOURCE_DIR}/sync-sdk/tests/AAF)
target_link_libraries(${target} PRIVATE ltc nlohmann_json::nlohmann_json)
target_compile_definitions(${target} PRIVATE
  FCPXML_REFERENCE_SCRIPT="${folder}/fcpxml_reference.py"
  AAF_READER_SCRIPT="${CMAKE_SOURCE_DIR}/sync-sdk/tests/AAF/aafread.py")
add_dependencies(${target} com-api)
