# The resolution options read the sizes of media imported through the real engine, with the
# bridge's test fixture.
target_sources(${target} PRIVATE ${folder}/../bridge/bridgeFixture.cpp)
target_include_directories(${target} PRIVATE ${folder}/../bridge)
target_link_libraries(${target} PRIVATE ltc)
