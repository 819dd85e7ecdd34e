# libmpv renders through OpenGL: these tests run under their own Xvfb (Mesa's software GL).
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/../components_x11/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
