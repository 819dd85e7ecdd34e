# libltc: its encoder makes the test signals and its decoder is the reference.
target_link_libraries(${target} PRIVATE ltc)
