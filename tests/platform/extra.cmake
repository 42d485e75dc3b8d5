# The platform layer speaks UTF-8 to the system, so its tests write UTF-8
# literals (the later flag wins over the engine's CP932).
target_compile_options(${OVRANI_TEST_TARGET} PRIVATE -fexec-charset=UTF-8)
