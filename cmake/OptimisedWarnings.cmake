# Some warnings come only from the optimiser's inlining and value tracking (-Wnull-dereference above
# all): the CI build at -O1 with sanitizers never prints them, while the release build does. When
# warnings are errors, every library source (and the stand-in's) is compiled a second time with the
# release flags and without sanitizers, into one object library that nothing links. ccache makes the
# second compile of an unchanged file free, so it costs CI only what changed. (Batching the files into
# unity sources would be cheaper still, but files of one library reuse the names of their file-local
# helpers, which a unity source turns into redefinitions.)
option(CORVEL_OPTIMISED_WARNINGS "Also compile the library sources with release flags to catch their warnings"
  ${CORVEL_WARNINGS_AS_ERRORS})

function(corvel_check_optimised_warnings)
  if(NOT CORVEL_OPTIMISED_WARNINGS)
    return()
  endif()
  set(libraries)
  set(sources)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    get_target_property(target_sources ${target} SOURCES)
    list(FILTER target_sources INCLUDE REGEX "\\.cpp$")
    list(APPEND sources ${target_sources})
    list(APPEND libraries ${target})
  endforeach()
  add_library(corvel_optimised_warnings OBJECT ${sources})
  # The libraries' own include folders and definitions; an object library links nothing.
  target_link_libraries(corvel_optimised_warnings PRIVATE ${libraries})
  foreach(target IN LISTS libraries)
    target_include_directories(corvel_optimised_warnings PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(corvel_optimised_warnings PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  endforeach()
  # Nothing here is linked, so the moc output the libraries compile is not needed again.
  set_target_properties(corvel_optimised_warnings PROPERTIES AUTOMOC OFF AUTORCC OFF COMPILE_OPTIONS "")
  # As a release build compiles: its flags, and Qt's inline code without its debug checks.
  separate_arguments(release_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_RELEASE}")
  target_compile_options(corvel_optimised_warnings PRIVATE ${release_flags} -g0)
  target_compile_definitions(corvel_optimised_warnings PRIVATE QT_NO_DEBUG)
  corvel_warnings(corvel_optimised_warnings)
  # Without sanitizers most of a file's compile is parsing the headers: precompiling them halves the pass.
  corvel_precompile(corvel_optimised_warnings)
endfunction()
