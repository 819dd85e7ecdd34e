# Real lanes render through libmpv's OpenGL API: every test runs under its own Xvfb.
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/../components_x11/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
target_sources(${target} PRIVATE ${folder}/../bridge/bridgeFixture.cpp)
target_include_directories(${target} PRIVATE ${folder}/../bridge)
target_link_libraries(${target} PRIVATE ltc)
