# Window placement needs a real X server: every test of this folder runs under its own Xvfb
# with one 1280×1024 screen.
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
