# Unit, integration and host tests, all GoogleTest under CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(quorvane_test_helpers STATIC
    tests/helpers/Signaux.cpp
    tests/helpers/Allocations.cpp
    tests/helpers/Verrous.cpp
    tests/helpers/FauxAssistant.cpp
    tests/helpers/PortsEssai.cpp
    tests/helpers/Rendu.cpp
    tests/helpers/Souris.cpp)
target_include_directories(quorvane_test_helpers PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(quorvane_test_helpers PUBLIC quorvane_usage GTest::gtest ${CMAKE_DL_LIBS})
# Pictures that the editor tests save, to be looked at after a run.
target_compile_definitions(quorvane_test_helpers PUBLIC QUORVANE_CAPTURES="${CMAKE_BINARY_DIR}/captures")

file(GLOB QUORVANE_UNIT_TESTS CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/processor/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/analysis/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/link/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/*.cpp")

add_executable(quorvane_tests ${QUORVANE_UNIT_TESTS} tests/helpers/MainJuce.cpp)
target_link_libraries(quorvane_tests PRIVATE quorvane_test_helpers)
gtest_discover_tests(quorvane_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# Tests that switch the display's appearance through their own XSETTINGS daemon. Two of them
# cannot own one display's settings at once, and a switch would reach every other test's
# windows: they run alone, one after another, even under `ctest -j`.
find_package(X11 REQUIRED)
file(GLOB QUORVANE_APPARENCE_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/apparence/*.cpp")
add_executable(quorvane_apparence_tests ${QUORVANE_APPARENCE_TESTS}
    tests/helpers/ReglagesX.cpp
    tests/helpers/MainApparence.cpp)
target_link_libraries(quorvane_apparence_tests PRIVATE quorvane_test_helpers X11::X11)
gtest_discover_tests(quorvane_apparence_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS apparence)

# The built VST3 and LV2, loaded through the framework's VST3 hosting and through lilv.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)

# Kept apart from the framework's include paths, which carry their own LV2 and lilv headers.
add_library(quorvane_hote_lv2 STATIC tests/helpers/HoteLv2.cpp)
target_include_directories(quorvane_hote_lv2 PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(quorvane_hote_lv2 PRIVATE PkgConfig::LILV)

add_executable(quorvane_host_tests
    tests/hosts/HotesTest.cpp
    tests/helpers/Bureau.cpp
    tests/hosts/BancTest.cpp
    tests/helpers/MainJuce.cpp)
target_link_libraries(quorvane_host_tests PRIVATE quorvane_test_helpers quorvane_hote_lv2 X11::X11)
target_compile_definitions(quorvane_host_tests PRIVATE
    QUORVANE_VST3="$<GENEX_EVAL:$<TARGET_PROPERTY:Quorvane_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    QUORVANE_LV2="$<TARGET_FILE_DIR:Quorvane_LV2>"
    QUORVANE_LV2_URI="${QUORVANE_LV2_URI}")
add_dependencies(quorvane_host_tests Quorvane_VST3 Quorvane_LV2)
# They read what the desktop shows of the plug-in's own windows: no other test's window may be
# over them, so they run alone.
gtest_discover_tests(quorvane_host_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS hotes)
