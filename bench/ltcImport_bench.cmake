# libltc makes the signal and is the decoder we measure against; the test support runs ffmpeg.
target_link_libraries(${target} PRIVATE ltc keelwork_test_support)
