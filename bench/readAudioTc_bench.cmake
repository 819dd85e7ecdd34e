# The bridge lives in the program's library; libltc makes the signal and is the decoder we
# measure against; the test support runs ffmpeg.
target_link_libraries(${target} PRIVATE velmora_sync ltc keelwork_test_support)
