# The package entry point builds every exposed class and keeps the drop-down list and popup out
# of reach: checked by compiling small files against it alone.
add_test(NAME components.entry_point_exposes_only_the_public_classes
  COMMAND ${CMAKE_COMMAND} -S ${folder}/entry_point_probe -B ${CMAKE_CURRENT_BINARY_DIR}/entry_point_probe
          -G ${CMAKE_GENERATOR} -DSYNC_SOURCE_DIR=${PROJECT_SOURCE_DIR}/sync
          -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_PREFIX_PATH=${CMAKE_PREFIX_PATH})
set_tests_properties(components.entry_point_exposes_only_the_public_classes PROPERTIES TIMEOUT 120)
