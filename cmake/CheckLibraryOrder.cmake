# Fails when a file of one library includes a header of a library above it in the dependency order.
#   cmake -DSOURCE_DIR=<folder holding src/> -DLIBRARIES="foundation;platform;..." -P CheckLibraryOrder.cmake
# LIBRARIES lists the libraries lowest first, as CORVEL_LIBRARIES does; a library may include headers
# of itself and of those before it only.
if(NOT SOURCE_DIR OR NOT LIBRARIES)
  message(FATAL_ERROR "SOURCE_DIR and LIBRARIES are required")
endif()

set(violations "")
set(rank 0)
foreach(library IN LISTS LIBRARIES)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/src/${library}/*.h" "${SOURCE_DIR}/src/${library}/*.cpp" "${SOURCE_DIR}/src/${library}/*.in")
  list(SORT files)
  foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][A-Za-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
      string(REGEX REPLACE "/.*$" "" folder "${header}")
      list(FIND LIBRARIES "${folder}" included_rank)
      if(included_rank GREATER rank)
        string(APPEND violations "  ${file} includes ${header}: ${folder} is above ${library}\n")
      endif()
    endforeach()
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the library order (lowest first: ${LIBRARIES}):\n${violations}")
endif()
