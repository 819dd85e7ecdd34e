# The program driven as assistive software drives it: every test of this folder runs under its own
# Xvfb, starts the program inside a private D-Bus session with the accessibility bus, and works it
# through AT-SPI with a python3 script (pyatspi from /usr/bin/python3, the system's interpreter).
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
find_program(VELMORA_DBUS_RUN_SESSION dbus-run-session REQUIRED)
find_program(VELMORA_XMLLINT xmllint REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/../shell_x11/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
add_dependencies(${target} velmora-tc-sync)
target_compile_definitions(${target} PRIVATE
  VELMORA_PROGRAM="$<TARGET_FILE:velmora-tc-sync>"
  VELMORA_DBUS_RUN_SESSION="${VELMORA_DBUS_RUN_SESSION}"
  VELMORA_XMLLINT="${VELMORA_XMLLINT}"
  VELMORA_A11Y_SESSION="${folder}/session.sh"
  VELMORA_A11Y_DRIVER="${folder}/driver.py")
