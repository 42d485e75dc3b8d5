# FreeType's own render is the reference the glyph tests compare against.
pkg_check_modules(TEST_TEXT_FT REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(${OVRANI_TEST_TARGET} PRIVATE PkgConfig::TEST_TEXT_FT)
