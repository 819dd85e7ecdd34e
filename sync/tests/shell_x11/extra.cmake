# The program itself, started as a user starts it: every test of this folder runs under its own
# Xvfb, reads the program's windows through Xlib and presses keys with xdotool.
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
find_program(VELMORA_XDOTOOL xdotool REQUIRED)
find_package(X11 REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
target_link_libraries(${target} PRIVATE X11::X11)
add_dependencies(${target} velmora-tc-sync)
target_compile_definitions(${target} PRIVATE
  VELMORA_PROGRAM="$<TARGET_FILE:velmora-tc-sync>" VELMORA_XDOTOOL="${VELMORA_XDOTOOL}")
# The program with the update's reopen run once its window is up.
add_executable(velmora_restart_probe ${folder}/probe/restart_probe.cpp)
target_link_libraries(velmora_restart_probe PRIVATE velmora_sync)
add_dependencies(${target} velmora_restart_probe)
target_compile_definitions(${target} PRIVATE VELMORA_RESTART_PROBE="$<TARGET_FILE:velmora_restart_probe>")
# The program with one thing on its way out (an export, a player core, an import) set up.
add_executable(velmora_quit_probe ${folder}/probe/quit_probe.cpp)
target_link_libraries(velmora_quit_probe PRIVATE velmora_sync)
add_dependencies(${target} velmora_quit_probe)
target_compile_definitions(${target} PRIVATE VELMORA_QUIT_PROBE="$<TARGET_FILE:velmora_quit_probe>")
target_include_directories(velmora_quit_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
