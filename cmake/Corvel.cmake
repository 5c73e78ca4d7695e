# Shared build helpers: one library per folder under src/, one test executable per folder under tests/.

# Compiles through ccache when it is installed. Paths are hashed relative to the source folder and the
# build folder is left out of the hash, so every clone and work tree on a machine shares one cache (the
# user's cache folder): a developer's build warms CI's fresh clone. CORVEL_CCACHE=OFF turns it off.
option(CORVEL_CCACHE "Compile through ccache when it is installed" ON)
macro(corvel_use_compiler_cache)
  find_program(CORVEL_CCACHE_PROGRAM ccache)
  if(CORVEL_CCACHE AND CORVEL_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "${CORVEL_CCACHE_PROGRAM}")
  endif()
endmacro()

function(corvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
  if(CORVEL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# corvel_add_library(<folder> [DEPENDS targets...])
# Builds every .cpp/.h of src/<folder> (recursively) into the static library corvel_<folder>.
function(corvel_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    # A library whose first files have not landed yet: dependents can already name it.
    add_library(corvel_${folder} INTERFACE)
    target_include_directories(corvel_${folder} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(corvel_${folder} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(corvel_${folder} STATIC ${sources})
  target_include_directories(corvel_${folder} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(corvel_${folder} PUBLIC ${ARG_DEPENDS})
  corvel_warnings(corvel_${folder})
endfunction()

# corvel_add_test_folder(<folder> [DEPENDS targets...] [RESOURCE_LOCK name])
# Every *.cpp of tests/<folder> becomes part of one GoogleTest executable labelled <folder>. ctest runs
# tests in parallel; tests that share a daemon's global state (the default sink, a keyring item) name
# it in RESOURCE_LOCK ("pulse", "keyring", ...) so they never overlap. One folder, one lock.
function(corvel_add_test_folder folder)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_tests ${sources})
  target_link_libraries(${folder}_tests PRIVATE corvel_testsupport ${ARG_DEPENDS})
  target_compile_options(${folder}_tests PRIVATE -include "${PROJECT_SOURCE_DIR}/tests/support/Printers.h")
  corvel_warnings(${folder}_tests)
  set(properties LABELS ${folder} TIMEOUT 300)
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${folder}_tests DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
