# The dialogs' tests keep their settings and engine files in a data folder of their own.
set(dialogs_data_home ${CMAKE_BINARY_DIR}/test-data-dialogs)
file(MAKE_DIRECTORY ${dialogs_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${dialogs_data_home}")
# The About box's copyright years follow the clock: checked once more with the clock in 2030.
find_program(VELMORA_FAKETIME faketime)
if(VELMORA_FAKETIME)
  add_test(NAME dialogs.about_years_follow_the_clock_in_2030
    COMMAND ${VELMORA_FAKETIME} -f "@2030-06-15 12:00:00"
            $<TARGET_FILE:${target}> --gtest_filter=About.CopyrightRunsFrom2018ToTheClocksYear)
  set_tests_properties(dialogs.about_years_follow_the_clock_in_2030 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${dialogs_data_home};VELMORA_EXPECTED_YEAR=2030"
    TIMEOUT 60)
endif()
