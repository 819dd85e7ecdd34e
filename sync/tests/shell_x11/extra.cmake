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
