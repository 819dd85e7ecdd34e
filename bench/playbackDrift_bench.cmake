# The playback manager and its lanes live in the program's library.
target_link_libraries(${target} PRIVATE velmora_sync)
