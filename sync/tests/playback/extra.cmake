# The playback tests sync media made by ffmpeg and libltc through the real engine.
target_sources(${target} PRIVATE ${folder}/playbackFixture.cpp)
target_link_libraries(${target} PRIVATE ltc)
set(playback_data_home ${CMAKE_BINARY_DIR}/test-data-playback)
file(MAKE_DIRECTORY ${playback_data_home})
list(APPEND VELMORA_TEST_ENVIRONMENT "XDG_DATA_HOME=${playback_data_home}")
