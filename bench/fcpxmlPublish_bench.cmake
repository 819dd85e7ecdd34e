find_package(benchmark REQUIRED)
target_link_libraries(${target} PRIVATE benchmark::benchmark velmora_sync)
