# Window placement needs a real X server: every test of this folder runs under its own Xvfb
# with one 1280×1024 screen.
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
# Geometry is read once the X server has applied it, asked on Qt's own xcb connection.
find_package(X11 REQUIRED)
if(NOT X11_xcb_FOUND)
  message(FATAL_ERROR "libxcb (libxcb1-dev) is needed by ${target}")
endif()
target_link_libraries(${target} PRIVATE X11::xcb)
