# Popup placement needs a real X server: every test of this folder runs under its own Xvfb with
# one 1280x1024 screen (the runner script of the controls' placement tests).
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/../components_x11/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
