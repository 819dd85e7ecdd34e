# libltc's encoder makes the LTC of the shoot's timecode-less camera.
target_link_libraries(${target} PRIVATE ltc)
