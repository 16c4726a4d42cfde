# The convolution's real FFT. FFTW (single precision, with its thread-safe planner) on
# Linux and Windows: Debian's libfftw3-dev. On macOS the framework's FFT runs on vDSP.
if(APPLE)
    option(QUORVANE_FFTW "Run the convolution on FFTW" OFF)
else()
    option(QUORVANE_FFTW "Run the convolution on FFTW" ON)
endif()

if(QUORVANE_FFTW)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
    find_library(QUORVANE_FFTW3F_THREADS NAMES fftw3f_threads HINTS ${FFTW3F_LIBRARY_DIRS} REQUIRED)
    target_link_libraries(Quorvane PRIVATE PkgConfig::FFTW3F ${QUORVANE_FFTW3F_THREADS})
    target_compile_definitions(Quorvane PRIVATE QUORVANE_FFTW=1)
endif()
