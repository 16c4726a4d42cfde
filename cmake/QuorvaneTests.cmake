# Unit, integration and host tests, all GoogleTest under CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(quorvane_test_helpers STATIC
    tests/helpers/Signaux.cpp
    tests/helpers/FauxAssistant.cpp
    tests/helpers/PortsEssai.cpp)
target_include_directories(quorvane_test_helpers PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(quorvane_test_helpers PUBLIC quorvane_usage GTest::gtest)

file(GLOB QUORVANE_UNIT_TESTS CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/processor/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/analysis/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/link/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/*.cpp")

add_executable(quorvane_tests ${QUORVANE_UNIT_TESTS} tests/helpers/MainJuce.cpp)
target_link_libraries(quorvane_tests PRIVATE quorvane_test_helpers)
gtest_discover_tests(quorvane_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
