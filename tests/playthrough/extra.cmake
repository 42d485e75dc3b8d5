# The play-throughs run the real executable on the demo game built beside it.
add_dependencies(${OVRANI_TEST_TARGET} ovrani demo_game)
