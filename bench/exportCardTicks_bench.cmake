# The progress card lives in the program's library and needs a Qt event loop.
target_link_libraries(${target} PRIVATE velmora_sync)
