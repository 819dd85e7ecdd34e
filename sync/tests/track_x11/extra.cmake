# Popup placement needs a real X server: every test of this folder runs under its own Xvfb with
# one 1280x1024 screen (the runner script of the controls' placement tests).
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/../components_x11/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
# Geometry is read once the X server has applied it, asked on Qt's own xcb connection.
find_package(X11 REQUIRED)
if(NOT X11_xcb_FOUND)
  message(FATAL_ERROR "libxcb (libxcb1-dev) is needed by ${target}")
endif()
target_link_libraries(${target} PRIVATE X11::xcb)
