# The shell's tests keep their settings, engine files and daily logs in a data folder of their
# own; the error-hook tests run a small probe program beside the test program.
set(shell_data_home ${CMAKE_BINARY_DIR}/test-data-shell)
file(MAKE_DIRECTORY ${shell_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${shell_data_home}")
add_executable(velmora_shell_probe ${folder}/probe/shell_probe.cpp)
target_link_libraries(velmora_shell_probe PRIVATE velmora_sync Qt6::Test)
add_dependencies(${target} velmora_shell_probe)
target_compile_definitions(${target} PRIVATE VELMORA_SHELL_PROBE="$<TARGET_FILE:velmora_shell_probe>")
list(APPEND VELMORA_TEST_ENVIRONMENT "LC_ALL=C.UTF-8")
