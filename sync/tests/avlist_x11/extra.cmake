# Tool-tip windows need a real X server: these tests run under the same Xvfb wrapper as the
# components' placement tests.
find_program(VELMORA_XVFB_RUN xvfb-run REQUIRED)
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "sh;${folder}/../components_x11/xvfb.sh")
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb")
# The main window's daily log and settings go to a data folder of the build's own.
set(avlist_x11_data_home ${CMAKE_BINARY_DIR}/test-data-avlist-x11)
file(MAKE_DIRECTORY ${avlist_x11_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${avlist_x11_data_home}")
