target_sources(${target} PRIVATE ${folder}/engineTestSupport.cpp)
# libltc's encoder makes the timecode signal of the split-recording fixtures.
target_link_libraries(${target} PRIVATE ltc)
