# The program's library carries the embedded bundles; the baseline reads the same font files.
target_link_libraries(${target} PRIVATE velmora_sync)
target_compile_definitions(${target} PRIVATE VELMORA_FONT_OUTPUT="${VELMORA_FONT_OUTPUT}")
