# The media panel lives in the program's library; the test helpers make the files.
target_link_libraries(${target} PRIVATE velmora_sync keelwork_test_support)
