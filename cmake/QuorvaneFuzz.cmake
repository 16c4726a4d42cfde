# AddressSanitizer and UndefinedBehaviorSanitizer build of everything, framework included, with
# libFuzzer's coverage on every object: the one build runs the whole test suite and the fuzz
# targets. It needs clang; use a build directory of its own, e.g.
#   cmake -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_ASAN=ON
#   cmake --build build-asan -j3 && cmake --build build-asan --target asan fuzz
option(QUORVANE_ASAN "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer, with fuzz targets (clang)" OFF)
set(QUORVANE_FUZZ_SECONDES 60 CACHE STRING "Seconds that the fuzz target gives each fuzzer")

if(QUORVANE_ASAN)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QUORVANE_ASAN needs clang, for libFuzzer")
    endif()
    add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link
                        -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()

# Runtime options of both sanitizers, for the tests and the fuzzers alike. The quarantine is kept
# small, so that the tests that bound the process's memory measure ours, not freed blocks held back.
set(QUORVANE_ASAN_ENV
    "ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32:strict_string_checks=1:detect_stack_use_after_return=1:halt_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")

# Called once the test targets exist: the fuzz targets, and the two targets that run them.
function(quorvane_cibles_asan)
    if(NOT QUORVANE_ASAN)
        return()
    endif()

    # The sanitizers' runtime lives in the executable that loads a plug-in, which resolves the
    # plug-in's calls into it: a plug-in module may not insist on resolving every symbol itself.
    foreach(module Quorvane_VST3 Quorvane_LV2)
        target_link_options(${module} PRIVATE -Wl,-z,undefs)
    endforeach()

    # Each fuzzer starts from the seeds kept in tests/fuzz/corpus/<name> and works on a copy of
    # them, so that a run never rewrites the repository. A crash is left as crash-* in fuzz/<name>.
    add_custom_target(fuzz)
    set(fuzzers)
    file(GLOB cibles CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/*.cpp")
    foreach(source ${cibles})
        get_filename_component(nom ${source} NAME_WE)
        string(TOLOWER ${nom} nom)
        set(cible quorvane_fuzz_${nom})
        add_executable(${cible} ${source} tests/helpers/PortsEssai.cpp)
        target_include_directories(${cible} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
        target_link_libraries(${cible} PRIVATE quorvane_usage)
        target_link_options(${cible} PRIVATE -fsanitize=fuzzer)

        set(travail "${CMAKE_BINARY_DIR}/fuzz/${nom}")
        set(graines "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus/${nom}")
        add_custom_target(fuzz_${nom}
            COMMAND ${CMAKE_COMMAND} -E rm -rf ${travail}/corpus
            COMMAND ${CMAKE_COMMAND} -E make_directory ${travail}/corpus
            COMMAND ${CMAKE_COMMAND} -E copy_directory ${graines} ${travail}/corpus
            COMMAND ${CMAKE_COMMAND} -E env ${QUORVANE_ASAN_ENV}
                $<TARGET_FILE:${cible}> -max_total_time=${QUORVANE_FUZZ_SECONDES} -timeout=20 -rss_limit_mb=4096
                    -print_final_stats=1 -artifact_prefix=${travail}/ ${travail}/corpus
            WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
            DEPENDS ${cible}
            USES_TERMINAL)
        add_dependencies(fuzz fuzz_${nom})
        list(APPEND fuzzers ${cible})
    endforeach()

    add_custom_target(asan
        COMMAND ${CMAKE_COMMAND} -E env ${QUORVANE_ASAN_ENV}
            ${CMAKE_CTEST_COMMAND} --test-dir ${CMAKE_BINARY_DIR} --output-on-failure --timeout 900 --parallel 2
        USES_TERMINAL)
    # Built here too, so that one parallel build makes everything that the fuzz target runs.
    add_dependencies(asan quorvane_tests quorvane_host_tests Quorvane_VST3 Quorvane_LV2 ${fuzzers})
endfunction()
