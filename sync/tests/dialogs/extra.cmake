# The dialogs' tests keep their settings and engine files in a data folder of their own.
set(dialogs_data_home ${CMAKE_BINARY_DIR}/test-data-dialogs)
file(MAKE_DIRECTORY ${dialogs_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${dialogs_data_home}")
# The About box's copyright years follow the clock: checked once more with the clock in 2030.
# libfaketime is preloaded here rather than by the faketime command, which puts it before any
# preload already set: a sanitizer's runtime has to come first in the list, or the test cannot
# start.
find_library(VELMORA_LIBFAKETIME NAMES libfaketime.so.1 PATH_SUFFIXES faketime)
if(VELMORA_LIBFAKETIME)
  set(about_preload ${VELMORA_LIBFAKETIME})
  set(about_runtime "")
  if(",${VELMORA_SANITIZE}," MATCHES ",address,")
    set(about_runtime asan)
  elseif(",${VELMORA_SANITIZE}," MATCHES ",thread,")
    set(about_runtime tsan)
  endif()
  if(about_runtime)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${about_runtime}.so
      OUTPUT_VARIABLE about_runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    # A compiler that links the runtime into the program (clang's default) names no file.
    if(IS_ABSOLUTE "${about_runtime_path}" AND EXISTS "${about_runtime_path}")
      set(about_preload "${about_runtime_path}:${about_preload}")
    endif()
  endif()
  add_test(NAME dialogs.about_years_follow_the_clock_in_2030
    COMMAND $<TARGET_FILE:${target}> --gtest_filter=About.CopyrightRunsFrom2018ToTheClocksYear)
  set_tests_properties(dialogs.about_years_follow_the_clock_in_2030 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${dialogs_data_home};VELMORA_EXPECTED_YEAR=2030;LD_PRELOAD=${about_preload};FAKETIME=@2030-06-15 12:00:00"
    TIMEOUT 60)
endif()
