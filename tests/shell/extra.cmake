# The window tests compare titles and paths in UTF-8 and Shift-JIS bytes
# written as escapes; SDL's own events are pushed in by the backend tests.
target_compile_options(${OVRANI_TEST_TARGET} PRIVATE -fexec-charset=UTF-8)
# The start-up test runs the demo as the build lays it out.
add_dependencies(${OVRANI_TEST_TARGET} demo_game)
