# The file actions run on the real engine through the bridge's test fixture, which makes every
# Qt warning fatal; the file chooser and the menus need a real X server for that (Xvfb).
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/../components_x11/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
target_sources(${target} PRIVATE ${folder}/../bridge/bridgeFixture.cpp)
target_include_directories(${target} PRIVATE ${folder}/../bridge ${folder}/../avlist)
target_link_libraries(${target} PRIVATE ltc)
