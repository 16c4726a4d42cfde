# Unit, integration and host tests, all GoogleTest under CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(quorvane_test_helpers STATIC
    tests/helpers/Signaux.cpp
    tests/helpers/Allocations.cpp
    tests/helpers/Verrous.cpp
    tests/helpers/FauxAssistant.cpp
    tests/helpers/PortsEssai.cpp)
target_include_directories(quorvane_test_helpers PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(quorvane_test_helpers PUBLIC quorvane_usage GTest::gtest ${CMAKE_DL_LIBS})

file(GLOB QUORVANE_UNIT_TESTS CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/processor/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/analysis/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/link/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/*.cpp")

add_executable(quorvane_tests ${QUORVANE_UNIT_TESTS} tests/helpers/MainJuce.cpp)
target_link_libraries(quorvane_tests PRIVATE quorvane_test_helpers)
gtest_discover_tests(quorvane_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The built VST3 and LV2, loaded through the framework's VST3 hosting and through lilv.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)

# Kept apart from the framework's include paths, which carry their own LV2 and lilv headers.
add_library(quorvane_hote_lv2 STATIC tests/helpers/HoteLv2.cpp)
target_include_directories(quorvane_hote_lv2 PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(quorvane_hote_lv2 PRIVATE PkgConfig::LILV)

add_executable(quorvane_host_tests
    tests/hosts/HotesTest.cpp
    tests/hosts/BancTest.cpp
    tests/helpers/MainJuce.cpp)
target_link_libraries(quorvane_host_tests PRIVATE quorvane_test_helpers quorvane_hote_lv2)
target_compile_definitions(quorvane_host_tests PRIVATE
    QUORVANE_VST3="$<GENEX_EVAL:$<TARGET_PROPERTY:Quorvane_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    QUORVANE_LV2="$<TARGET_FILE_DIR:Quorvane_LV2>"
    QUORVANE_LV2_URI="${QUORVANE_LV2_URI}")
add_dependencies(quorvane_host_tests Quorvane_VST3 Quorvane_LV2)
gtest_discover_tests(quorvane_host_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS hotes)
