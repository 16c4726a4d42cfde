# Speed targets are checked here, never by timed unit tests: `cmake --build build --target bench`.
find_package(benchmark REQUIRED)

file(GLOB QUORVANE_BENCHMARKS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")

add_executable(quorvane_bench ${QUORVANE_BENCHMARKS})
target_link_libraries(quorvane_bench PRIVATE quorvane_usage benchmark::benchmark benchmark::benchmark_main)

add_custom_target(bench
    COMMAND quorvane_bench --benchmark_counters_tabular=true
    DEPENDS quorvane_bench
    USES_TERMINAL)
