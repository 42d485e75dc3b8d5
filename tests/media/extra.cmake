# Independent references for the decoder tests: libvorbisenc makes Ogg
# fixtures, libvorbisfile decodes them the reference way.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET GLOBAL vorbisenc)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET GLOBAL vorbisfile)
target_link_libraries(${OVRANI_TEST_TARGET} PRIVATE PkgConfig::VORBISENC PkgConfig::VORBISFILE)
