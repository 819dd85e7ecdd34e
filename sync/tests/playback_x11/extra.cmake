# The playback manager drives real libmpv lanes, whose video renders through OpenGL: every test
# runs under its own Xvfb. Media come from the playback fixture (ffmpeg and libltc).
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/../components_x11/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
target_sources(${target} PRIVATE ${folder}/../playback/playbackFixture.cpp)
target_include_directories(${target} PRIVATE ${folder}/../playback)
target_link_libraries(${target} PRIVATE ltc)
set(playback_x11_data_home ${CMAKE_BINARY_DIR}/test-data-playback-x11)
file(MAKE_DIRECTORY ${playback_x11_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${playback_x11_data_home}")
# Measures each lane's position against the running clock: it runs alone (a gtest filter).
set(VELMORA_SERIAL_TESTS "Transport.LanesLoadedWhilePlayingRunWithTheClock")
