target_sources(${target} PRIVATE ${folder}/probeTestSupport.cpp)
