# The test support makes the media and runs the command-line tools.
target_link_libraries(${target} PRIVATE keelwork_test_support)
