# zlib recomputes chunk CRCs for the damaged-PNG cases.
find_package(ZLIB REQUIRED)
target_link_libraries(${OVRANI_TEST_TARGET} PRIVATE ZLIB::ZLIB)
