# Speed targets are checked here, never by timed unit tests: `cmake --build build --target bench`.
find_package(benchmark REQUIRED)

file(GLOB QUORVANE_BENCHMARKS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")

add_executable(quorvane_bench ${QUORVANE_BENCHMARKS} tests/helpers/PortsEssai.cpp)
target_include_directories(quorvane_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(quorvane_bench PRIVATE quorvane_usage benchmark::benchmark)

add_custom_target(bench
    COMMAND quorvane_bench --benchmark_counters_tabular=true
    DEPENDS quorvane_bench
    USES_TERMINAL)

# The host tests run the built benchmark program too, to check whom it greets.
if(TARGET quorvane_host_tests)
    target_compile_definitions(quorvane_host_tests PRIVATE QUORVANE_BENCH="$<TARGET_FILE:quorvane_bench>")
    add_dependencies(quorvane_host_tests quorvane_bench)
endif()
