# The self-tests run the real executable.
add_dependencies(${OVRANI_TEST_TARGET} ovrani)
# Listings are UTF-8 text, so this file's literals stay UTF-8.
target_compile_options(${OVRANI_TEST_TARGET} PRIVATE -fexec-charset=UTF-8)
