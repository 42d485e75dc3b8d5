# The save tests run scripts with the script core's own fixtures.
target_sources(${OVRANI_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vm/vm_fixture.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/vm/run_fixture.cpp)
target_include_directories(${OVRANI_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vm)
# zlib's crc32 gives the seen-name keys the tests expect.
find_package(ZLIB REQUIRED)
target_link_libraries(${OVRANI_TEST_TARGET} PRIVATE ZLIB::ZLIB)
