# libltc's encoder makes the LTC of the shoot's timecode-less camera.
target_link_libraries(${target} PRIVATE ltc)
# The export reasons are checked through the engine's AAF writer too.
target_compile_definitions(${target} PRIVATE AAF_LIBRARY_PATH="$<TARGET_FILE:com-api>")
add_dependencies(${target} com-api)
