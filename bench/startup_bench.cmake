# The program under test is started as its own process; the baseline is this program itself.
find_package(X11 REQUIRED)
target_link_libraries(${target} PRIVATE Qt6::Widgets X11::X11)
add_dependencies(${target} velmora-tc-sync)
target_compile_definitions(${target} PRIVATE VELMORA_PROGRAM="$<TARGET_FILE:velmora-tc-sync>")
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/sync/tests)
