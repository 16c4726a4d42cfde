# ThreadSanitizer build of everything, framework included: a separate build directory, e.g.
#   cmake -B build-tsan -DQUORVANE_TSAN=ON && cmake --build build-tsan -j3 --target tsan
option(QUORVANE_TSAN "Build everything with ThreadSanitizer" OFF)

# Tests that the sanitizer run covers (a GoogleTest filter).
set(QUORVANE_TSAN_FILTRE "Reseau*:FilMesure*:Auto*:ProcesseurAuto*:ReglageAuto.Deux*:PhaseLineaire*:ModesPhase*:TempsReel*:EcranFils*:BoutonAuto*:FenetreFils*" CACHE STRING "Tests run by the tsan target")

if(QUORVANE_TSAN)
    add_compile_options(-fsanitize=thread -g -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Called once the test target exists.
function(quorvane_cible_tsan cible_tests)
    if(NOT QUORVANE_TSAN)
        return()
    endif()
    set(suppressions "${CMAKE_CURRENT_SOURCE_DIR}/tests/tsan.supp")
    add_custom_target(tsan
        COMMAND ${CMAKE_COMMAND} -E env
            "TSAN_OPTIONS=suppressions=${suppressions} halt_on_error=1 second_deadlock_stack=1"
            $<TARGET_FILE:${cible_tests}> "--gtest_filter=${QUORVANE_TSAN_FILTRE}"
        DEPENDS ${cible_tests}
        USES_TERMINAL)
endfunction()
