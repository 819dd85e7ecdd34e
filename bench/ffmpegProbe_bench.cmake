find_package(benchmark REQUIRED)
pkg_check_modules(PROBE_BENCH_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavutil)
target_link_libraries(${target} PRIVATE benchmark::benchmark PkgConfig::PROBE_BENCH_FFMPEG)
