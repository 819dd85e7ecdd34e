# libltc makes the signals and is the decoder we measure against.
target_link_libraries(${target} PRIVATE ltc)
