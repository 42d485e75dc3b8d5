# Shared build rules of the engine's folders.

# Engine code holds Japanese literals that must be Shift-JIS bytes in the binary.
function(ovrani_engine_flags target)
  target_compile_options(${target} PRIVATE -fexec-charset=CP932)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# One static library per folder, from every .cpp directly in it (and in the
# subfolders named in EXTRA_DIRS).
function(ovrani_folder_library name)
  cmake_parse_arguments(ARG "PLATFORM" "" "EXTRA_DIRS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(d IN LISTS ARG_EXTRA_DIRS)
    file(GLOB _more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND _src ${_more})
  endforeach()
  if(NOT _src)
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_stub} "// this folder has no sources yet\n")
    set(_src ${_stub})
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_PLATFORM)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  else()
    ovrani_engine_flags(${name})
  endif()
endfunction()

# Libraries that the whole engine group must link (found by a folder's CMakeLists).
function(ovrani_add_extra_libs)
  set_property(GLOBAL APPEND PROPERTY OVRANI_EXTRA_LIBS ${ARGN})
endfunction()
