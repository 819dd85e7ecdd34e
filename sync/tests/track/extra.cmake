# The shoot is made by ffmpeg and libltc.
target_sources(${target} PRIVATE ${folder}/trackFixture.cpp)
target_link_libraries(${target} PRIVATE ltc)
