# The click-region tests run scripts in the real frame loop with the script
# core's own fixtures.
target_sources(${OVRANI_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vm/vm_fixture.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/vm/run_fixture.cpp)
target_include_directories(${OVRANI_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vm)
