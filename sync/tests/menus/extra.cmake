# The menus' tests run on two screens, one left of and above the primary one, so that window
# centring is checked where coordinates are negative; settings and logs stay in a folder of
# their own.
set(menus_data_home ${CMAKE_BINARY_DIR}/test-data-menus)
file(MAKE_DIRECTORY ${menus_data_home})
list(REMOVE_ITEM VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
list(APPEND VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${folder}/screens.json"
     "XDG_DATA_HOME=${menus_data_home}" "LC_ALL=C.UTF-8")
# A small program runs the shortcuts under the program's own application object and error hook.
add_executable(velmora_menu_probe ${folder}/probe/menu_probe.cpp)
target_link_libraries(velmora_menu_probe PRIVATE velmora_sync Qt6::Test)
add_dependencies(${target} velmora_menu_probe)
target_compile_definitions(${target} PRIVATE VELMORA_MENU_PROBE="$<TARGET_FILE:velmora_menu_probe>")
