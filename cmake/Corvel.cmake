# Shared build helpers: one library per folder under src/, one test executable per folder under tests/.

# Compiles through ccache when it is installed. Paths are hashed relative to the source folder and the
# build folder is left out of the hash, so every clone and work tree on a machine shares one cache (the
# user's cache folder): a developer's build warms CI's fresh clone. CORVEL_CCACHE=OFF turns it off.
# A hit has to hash every file the cached result was built from, the precompiled header among them
# (130-180 MB): without the inode cache that cost two CPU seconds per hit, with it a tenth of one. The
# precompiled header itself is stood in for by a checksum of its inputs (cmake/compile-with-cache.sh).
option(CORVEL_CCACHE "Compile through ccache when it is installed" ON)
macro(corvel_use_compiler_cache)
  find_program(CORVEL_CCACHE_PROGRAM ccache)
  if(CORVEL_CCACHE AND CORVEL_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" CCACHE_INODECACHE=true
      CCACHE_PCH_EXTSUM=true bash "${PROJECT_SOURCE_DIR}/cmake/compile-with-cache.sh" "${CORVEL_CCACHE_PROGRAM}")
  endif()
endmacro()

# Precompiled headers: what nearly every file of a target includes (Qt Core's value types, JSON, QCoro's
# task, the standard library's vocabulary types; GoogleTest and the value printers for tests). A header
# precompiled with other flags is refused, and all libraries share one set of flags, as do all test
# programs: so the libraries reuse the foundation's precompiled header and the test programs reuse the
# test support library's, instead of each target parsing the same headers again for its own. Sources
# still include what they use: the debug preset builds without them, so a missing include shows there.
option(CORVEL_PCH "Precompile the headers nearly every file includes" ON)
set(CORVEL_PCH_HEADERS
  <QByteArray> <QDateTime> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QObject>
  <QPointer> <QString> <QStringList> <QUrl> <QUuid> <QVariant> <QCoroTask>
  <functional> <memory> <optional> <utility> <vector>)
# corvel_precompile(<target> [HEADERS headers...] [REUSE_FROM target])
function(corvel_precompile target)
  cmake_parse_arguments(ARG "" "REUSE_FROM" "HEADERS" ${ARGN})
  if(NOT CORVEL_PCH)
    return()
  endif()
  if(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${CORVEL_PCH_HEADERS} ${ARG_HEADERS})
  endif()
endfunction()

# Every test source sees the readable GoogleTest printers for Qt values. With precompiled headers they
# are part of the test header, which must come first on the line for the compiler to use it; without,
# they are forced in on their own. The precompiled header names them through the include path: a path
# of the clone in it would make every clone's header, and so every test object, new to the cache.
function(corvel_test_headers target)
  if(CORVEL_PCH)
    if(target STREQUAL "corvel_testsupport")
      corvel_precompile(${target} HEADERS <gmock/gmock.h> <gtest/gtest.h> <support/Printers.h>)
    else()
      corvel_precompile(${target} REUSE_FROM corvel_testsupport)
    endif()
  else()
    target_compile_options(${target} PRIVATE -include "${PROJECT_SOURCE_DIR}/tests/support/Printers.h")
  endif()
endfunction()

# Batched compiles: most of a sanitized compile here is spent on what every file of a target
# instantiates again (Qt's containers, QCoro's tasks, GoogleTest's machinery) and on loading the
# precompiled header, so a clean build compiles a target's sources a few at a time, each batch as one
# source that includes them. CMake's own unity build includes them by absolute path, which would make
# every clone's batches differ for the compiler cache; these include them by a path relative to the
# batch, which is the same in every clone (the presets keep the build folder inside the source tree).
# The debug preset turns batching off, so each file still has to compile on its own there.
option(CORVEL_UNITY "Compile each target's sources in batches" ON)
set(CORVEL_UNITY_BATCH_SIZE 8 CACHE STRING "How many sources one batch compiles")

function(corvel_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

# The names a source defines at file level (clang-format leaves namespace contents unindented, so these
# start its lines): types, aliases, functions and variables not qualified by a class, and macros. Two
# sources defining one such name (each its own `kNames` table in an anonymous namespace, say) would
# clash inside a batch, so they go to different batches. A declaration too long for one line has its
# name at the start of the next, indented once (`const Table<Kind, 3>` then `    kTable(...)`): such
# names count too, wherever they stand (one name too many only makes another batch).
function(corvel_file_level_names out source)
  file(STRINGS "${source}" lines REGEX "^[A-Za-z#}]")
  set(names)
  set(anonymous FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace {")
      set(anonymous TRUE)
    elseif(line MATCHES "^} +// namespace$")
      set(anonymous FALSE)
    elseif(line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|union|enum class|enum) ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) =")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[A-Za-z_][^(=;]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *(\\(|=|\\{|\\[)")
      # Functions and variables of the file's own: an overload of a shared function does not clash.
      set(name "${CMAKE_MATCH_1}")
      if(anonymous OR line MATCHES "^static ")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  file(READ "${source}" text)
  # An unmatched "[" in a list element would join it with the elements after it.
  string(REPLACE "[" "(" text "${text}")
  string(REGEX MATCHALL "\n[A-Za-z_][^\n;{}()=]*[A-Za-z0-9_>*&]\n    [A-Za-z_][A-Za-z0-9_]* *[(={]"
    wrapped "${text}")
  foreach(declaration IN LISTS wrapped)
    if(declaration MATCHES "\n    ([A-Za-z_][A-Za-z0-9_]*) *[(={]$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# corvel_batched_sources(<out> <target> sources...): the sources to give the target. Headers pass
# through; the .cpp files go, in name order, each into the first batch that has room and defines none
# of its file-level names. A file with compile definitions of its own (set before this call) stays alone.
function(corvel_batched_sources out target)
  set(headers ${ARGN})
  list(FILTER headers EXCLUDE REGEX "\\.cpp$")
  set(cpps ${ARGN})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  list(SORT cpps)
  list(LENGTH cpps count)
  if(NOT CORVEL_UNITY OR count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  set(batch_count 0)
  set(alone)
  foreach(source IN LISTS cpps)
    # Definitions of one file's own (clone-specific paths) must stay off every other file's line.
    get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
    if(definitions)
      list(APPEND alone "${source}")
      continue()
    endif()
    corvel_file_level_names(names "${source}")
    set(chosen -1)
    set(index 0)
    while(index LESS batch_count AND chosen EQUAL -1)
      list(LENGTH batch_${index}_files size)
      if(size LESS CORVEL_UNITY_BATCH_SIZE)
        set(clash FALSE)
        foreach(name IN LISTS names)
          if(name IN_LIST batch_${index}_names)
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${index})
        endif()
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${batch_count})
      math(EXPR batch_count "${batch_count} + 1")
      set(batch_${chosen}_files)
      set(batch_${chosen}_names)
    endif()
    list(APPEND batch_${chosen}_files "${source}")
    list(APPEND batch_${chosen}_names ${names})
  endforeach()
  set(batches)
  math(EXPR last "${batch_count} - 1")
  foreach(index RANGE ${last})
    set(content "")
    foreach(source IN LISTS batch_${index}_files)
      file(RELATIVE_PATH relative "${dir}" "${source}")
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    corvel_write_if_changed("${dir}/batch-${index}.cpp" "${content}")
    list(APPEND batches "${dir}/batch-${index}.cpp")
  endforeach()
  # Batches left from an earlier configure with more of them would only confuse a reader.
  file(GLOB stale "${dir}/batch-*.cpp")
  list(REMOVE_ITEM stale ${batches})
  if(stale)
    file(REMOVE ${stale})
  endif()
  set(${out} ${batches} ${alone} ${headers} PARENT_SCOPE)
endfunction()

function(corvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
  if(CORVEL_UNITY)
    # Inside a batch every source is an included file, and GCC warns of a type with internal or no
    # linkage used by one with external linkage when it is defined outside the main file (a fixture in
    # a test's anonymous namespace, a coroutine frame's awaiters): meant for headers, it does not apply.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(CORVEL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Test code is compiled without optimisation: a GoogleTest file instantiates so much template code that
# the optimiser took a third to a half of its compile, and test code's own speed hardly matters. The
# libraries under test keep the preset's flags, and the sanitizers stay on.
function(corvel_unoptimised target)
  target_compile_options(${target} PRIVATE -O0)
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
  corvel_batched_sources(sources corvel_${folder} ${sources})
  add_library(corvel_${folder} STATIC ${sources})
  target_include_directories(corvel_${folder} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(corvel_${folder} PUBLIC ${ARG_DEPENDS})
  corvel_warnings(corvel_${folder})
  if(folder STREQUAL "foundation")
    corvel_precompile(corvel_${folder})
  else()
    corvel_precompile(corvel_${folder} REUSE_FROM corvel_foundation)
  endif()
endfunction()

# corvel_add_test_folder(<folder> [XVFB] [OWN_PULSE] [OWN_BUS] [NOTIFICATION_SERVER] [DEPENDS targets...]
#                        [RESOURCE_LOCK names...])
# Every *.cpp of tests/<folder> becomes part of one GoogleTest executable labelled <folder>. ctest runs
# tests in parallel; tests that share a daemon's global state (the default sink, a keyring item) name
# it in RESOURCE_LOCK ("pulse", "keyring", ...) so they never overlap. A folder whose tests hold more
# than one such thing (the default sink and the notification server's bus name) names each.
#
# A sanitized test process costs one to two CPU seconds before its first test runs and at its exit, so
# by default ctest runs each executable as a few GoogleTest shards of about sixteen tests each instead of
# one process per test. CORVEL_TEST_PER_CASE=ON (the debug preset) registers every test case on its own again, for
# `ctest -R <name>`; a shard's failure output names the failing test either way.
#
# XVFB registers the shards a second time as <folder>/xvfb-shard-..., run on the X server that
# scripts/services.sh starts (the test main reads CORVEL_TEST_ON_X): widgets then go through xcb, a
# real window system, as well as through the offscreen platform. Without that server they are skipped.
option(CORVEL_TEST_PER_CASE "Register every GoogleTest case as its own ctest test" OFF)
set(CORVEL_TESTS_PER_SHARD 16)
# OWN_PULSE: each run of the program starts a PulseAudio of its own (tests/support/TestMain.cpp), so
# the folder's tests need no lock on the shared sound server and run beside other sound tests.
# OWN_BUS: each run of the program starts a D-Bus session bus of its own before its application object,
# with gnome-keyring unlocked on it, and makes it the program's session bus (ProgramSessionBus in
# tests/support); nothing is activatable there. The folder's tests then need no "keyring" or
# "notifications" lock: no other program sees their keyring items, bus names or notifications.
# NOTIFICATION_SERVER (implies OWN_BUS) also puts the notification server double on that bus for the
# whole run (ProgramSessionBus::notificationServer()); without it the bus has no notification server
# until a test starts one. A test that needs a bus with activatable services makes a PrivateSessionBus.
function(corvel_add_test_folder folder)
  cmake_parse_arguments(ARG "XVFB;OWN_PULSE;OWN_BUS;NOTIFICATION_SERVER" "" "DEPENDS;RESOURCE_LOCK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  corvel_batched_sources(batched ${folder}_tests ${sources})
  add_executable(${folder}_tests ${batched})
  target_link_libraries(${folder}_tests PRIVATE corvel_testsupport ${ARG_DEPENDS})
  corvel_warnings(${folder}_tests)
  corvel_unoptimised(${folder}_tests)
  corvel_test_headers(${folder}_tests)
  set(environment)
  if(ARG_OWN_PULSE)
    list(APPEND environment "CORVEL_TEST_OWN_PULSE=1")
  endif()
  if(ARG_OWN_BUS OR ARG_NOTIFICATION_SERVER)
    list(APPEND environment "CORVEL_TEST_OWN_BUS=1")
  endif()
  if(ARG_NOTIFICATION_SERVER)
    list(APPEND environment "CORVEL_TEST_NOTIFICATION_SERVER=1")
  endif()
  if(CORVEL_TEST_PER_CASE)
    set(properties LABELS ${folder} TIMEOUT 300)
    if(environment)
      string(REPLACE ";" "\\;" variables "${environment}")
      list(APPEND properties ENVIRONMENT "${variables}")
    endif()
    string(REPLACE ";" "\\;" locks "${ARG_RESOURCE_LOCK}")
    if(locks)
      list(APPEND properties RESOURCE_LOCK "${locks}" COST 100)
    endif()
    gtest_discover_tests(${folder}_tests DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
    return()
  endif()
  set(flags)
  if(ARG_XVFB)
    set(flags XVFB)
  endif()
  corvel_add_test_shards(${folder} "${ARG_RESOURCE_LOCK}" ${flags} ENVIRONMENT ${environment}
    SOURCES ${sources})
endfunction()

# corvel_add_test_shards(<folder> <locks> [XVFB] [ENVIRONMENT variables...] SOURCES sources...): the
# tests of `sources` as shards named <folder>/shard-<i>-of-<n>.
function(corvel_add_test_shards folder locks)
  cmake_parse_arguments(ARG "XVFB" "" "ENVIRONMENT;SOURCES" ${ARGN})
  set(properties LABELS ${folder} TIMEOUT 300)
  if(locks)
    # Shards that share a lock run one after another, the longest chain of the run: they start first,
    # so a fresh clone (no timing history for ctest to order by) does not leave them to the end.
    list(APPEND properties COST 100)
  endif()
  set(arguments --gtest_color=no)
  corvel_count_tests(count ${ARG_SOURCES})
  math(EXPR shards "(${count} + ${CORVEL_TESTS_PER_SHARD} - 1) / ${CORVEL_TESTS_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(name "${folder}/shard-${index}-of-${shards}")
    set(environment "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}" ${ARG_ENVIRONMENT})
    add_test(NAME ${name} COMMAND ${folder}_tests ${arguments})
    set_tests_properties(${name} PROPERTIES ${properties} ENVIRONMENT "${environment}")
    corvel_lock_test(${name} "${locks}")
    if(ARG_XVFB)
      set(name "${folder}/xvfb-shard-${index}-of-${shards}")
      add_test(NAME ${name} COMMAND ${folder}_tests ${arguments})
      # libxkbcommon-x11 hands strndup a length past the end of its reply buffer while it reads the
      # keyboard map (the string ends inside it): only the sanitizer's check of the whole length trips.
      set_tests_properties(${name} PROPERTIES ${properties} SKIP_RETURN_CODE 77
        ENVIRONMENT "${environment};CORVEL_TEST_ON_X=1"
        ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::intercept_strndup=0")
      corvel_lock_test(${name} "${locks}")
    endif()
  endforeach()
endfunction()

# The locks go in as one quoted list: among the other properties a second name would read as a key.
function(corvel_lock_test name locks)
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()

# How many test macros the sources hold: enough to size the shards (a parameterised test counts once).
function(corvel_count_tests result)
  set(count 0)
  foreach(source IN LISTS ARGN)
    file(STRINGS "${source}" lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    list(LENGTH lines n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  set(${result} ${count} PARENT_SCOPE)
endfunction()
