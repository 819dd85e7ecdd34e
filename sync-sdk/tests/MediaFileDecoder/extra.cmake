target_sources(${target} PRIVATE ${folder}/probeTestSupport.cpp)
# The metadata tests build FFmpeg dictionaries, open containers and read ExifTool's JSON.
find_package(nlohmann_json REQUIRED)
pkg_check_modules(KEELWORK_TEST_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavutil)
target_link_libraries(${target} PRIVATE PkgConfig::KEELWORK_TEST_FFMPEG nlohmann_json::nlohmann_json)
