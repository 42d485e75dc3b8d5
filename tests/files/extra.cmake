# zlib is the independent reference the CRC tests compare with.
find_package(ZLIB REQUIRED)
target_link_libraries(${OVRANI_TEST_TARGET} PRIVATE ZLIB::ZLIB)
