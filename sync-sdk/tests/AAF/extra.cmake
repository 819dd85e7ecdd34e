# The AAF tests read written files back with an independent Python reader (olefile) and
# parse its JSON report.
find_package(nlohmann_json REQUIRED)
target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(${target} PRIVATE
  AAF_READER_SCRIPT="${folder}/aafread.py"
  CFB_CHECK_SCRIPT="${folder}/cfbcheck.py"
  AAF_LIBRARY_PATH="$<TARGET_FILE:com-api>")
add_dependencies(${target} com-api)
target_sources(${target} PRIVATE ${folder}/aafReadBack.cpp)
# The library's compound-file writer is tested on its own too; the library hides its symbols.
target_sources(${target} PRIVATE ${folder}/../../aafcom/src/compoundFile.cpp)
target_include_directories(${target} PRIVATE ${folder}/../../aafcom/src)
