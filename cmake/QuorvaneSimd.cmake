# The convolution's inner loops: Highway (Debian's libhwy-dev) builds them for every vector
# width and picks one at run time.
find_package(hwy CONFIG REQUIRED)
target_link_libraries(Quorvane PRIVATE hwy::hwy)
