# The message tests run scripts on the interpreter with the dispatcher's
# test support of the VM tests (this file is read from tests/).
target_sources(${OVRANI_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vm/vm_fixture.cpp
                                             ${CMAKE_CURRENT_SOURCE_DIR}/vm/run_fixture.cpp)
target_include_directories(${OVRANI_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vm)
