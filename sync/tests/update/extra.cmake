# The update tests run loopback HTTPS stubs with a test certificate authority, keep their settings
# in a data folder of their own and run under a Chinese system locale (for the banner's Auto rule).
target_sources(${target} PRIVATE ${folder}/httpsStub.cpp ${folder}/httpsStub.h ${folder}/urlWatcher.h
  ${folder}/packageFixtures.cpp ${folder}/packageFixtures.h)
set(update_data_home ${CMAKE_BINARY_DIR}/test-data-update)
file(MAKE_DIRECTORY ${update_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${update_data_home}" "LC_ALL=zh_CN.UTF-8")
