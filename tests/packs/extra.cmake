# zlib's crc32 gives the keys of the archives the tests build by hand, so the
# reader is checked against keys the engine did not compute.
find_package(ZLIB REQUIRED)
target_link_libraries(${OVRANI_TEST_TARGET} PRIVATE ZLIB::ZLIB)
