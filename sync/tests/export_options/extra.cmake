# The option lists and the tag picker switch the interface language: settings stay in a data
# folder of their own.
set(export_options_data_home ${CMAKE_BINARY_DIR}/test-data-export-options)
file(MAKE_DIRECTORY ${export_options_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${export_options_data_home}")
