target_link_libraries(${target} PRIVATE keelwork_test_support)
