# Helpers shared by every folder.

# Linking the test, bench and fuzz programs against the static libraries with
# their debug information is I/O-bound with the default linker; LLVM's lld does
# the same link in a third of the time. Any linker gives the same program.
option(VORNS_USE_LLD "Link with lld where the compiler can use it" ON)
if(VORNS_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VORNS_LLD_WORKS)
  if(VORNS_LLD_WORKS)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# A program records only the shared libraries it calls into. Static libraries
# pass every dependency of theirs on to each program that links them, so
# without this a test of the archive reader would still load FFmpeg's hundred
# and more libraries at every start (about 0.4 s of CPU per process).
add_link_options(LINKER:--as-needed)

# A clean build spends most of its time parsing the same engine and standard
# headers once per source file. Compiled in batches of several sources per
# translation unit, a library parses them once a batch. Sources of one batch
# share a scope, so a source that defines a file-local name a neighbour also
# defines is listed in its folder's CMakeLists.txt with vorns_unity_apart() and
# compiles on its own. Off for a tree edited file by file: a batch recompiles
# whole when one of its sources changes. Batches of 16 took the engine and the
# kit about a twelfth less CPU than batches of 8 (parsing is a fifth of their
# compile; code generation, the rest, does not shrink).
option(VORNS_UNITY "Compile the engine libraries and the kit in batches (unity build)" ON)
set(VORNS_UNITY_BATCH 16 CACHE STRING "Sources per unity batch of a library")

# vorns_unity(<target> [batch size])
function(vorns_unity target)
  if(VORNS_UNITY)
    set(batch ${VORNS_UNITY_BATCH})
    if(ARGC GREATER 1)
      set(batch ${ARGV1})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# A tree that compiles the plain folders (VORNS_PLAIN_FOLDERS) without
# instrumentation can link their libraries from another build folder of the same
# sources instead (VORNS_PLAIN_LIBRARIES_FROM): the fuzz tree takes them from the
# main tree, which has compiled them already. That tree's compiler may be GCC:
# both use the same C++ ABI and standard library, the engine's code tests no
# compiler, and an uninstrumented library is as plain from either compiler.
set(VORNS_PLAIN_LIBRARIES_FROM "" CACHE PATH
    "A build folder of these sources whose libraries of the plain folders are linked rather than compiled again")

# vorns_plain_import(<target> <variable>)
# With VORNS_PLAIN_LIBRARIES_FROM, a library of a plain folder (the calling one)
# becomes an imported target of that folder's archive there; the variable says
# whether it did. The caller adds the library's link dependencies (INTERFACE).
function(vorns_plain_import target result)
  set(${result} FALSE PARENT_SCOPE)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT VORNS_PLAIN_LIBRARIES_FROM OR NOT folder IN_LIST VORNS_PLAIN_FOLDERS)
    return()
  endif()
  set(archive
      ${VORNS_PLAIN_LIBRARIES_FROM}/${folder}/${CMAKE_STATIC_LIBRARY_PREFIX}${target}${CMAKE_STATIC_LIBRARY_SUFFIX})
  if(NOT EXISTS ${archive})
    message(FATAL_ERROR "${archive} is not built: build ${target} in ${VORNS_PLAIN_LIBRARIES_FROM} first")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${archive}
                        INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR})
  set(${result} TRUE PARENT_SCOPE)
endfunction()

# vorns_add_library(<folder> [DEPS <targets>...])
# One static library per folder, made of every .cpp in it; the include root is
# the source root, so headers are included as "folder/Name.h".
function(vorns_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  vorns_plain_import(vorns_${folder} imported)
  if(imported)
    target_link_libraries(vorns_${folder} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(vorns_${folder} STATIC ${srcs})
  target_include_directories(vorns_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(vorns_${folder} PUBLIC ${ARG_DEPS})
  vorns_unity(vorns_${folder})
endfunction()

# vorns_unity_apart(<file>...)
# Sources (of the calling folder) that compile on their own rather than in a
# unity batch: one line per file, with the name it would clash on.
function(vorns_unity_apart)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Most of a test file's compile time is code generation for GoogleTest's macros
# and the inline code of the headers it includes. The test programs' own sources
# therefore compile with -Og, which halves it, and with line tables only (-g1):
# failures and backtraces still name the file and line, and the full variable
# information, which test programs rarely need, costs a quarter of their compile
# time. The engine libraries they test keep the build type's flags, and floating
# point is the same at every level (SSE, no contraction, no fast-math).
set(VORNS_TEST_OPTIMIZE -Og -g1 CACHE STRING "Compile options of the test programs' own sources (empty: the build type's)")
option(VORNS_TEST_PCH "Test programs share one precompiled header of GoogleTest and the standard headers" ON)

# Each test file spends most of its compile on the same GoogleTest and engine
# headers' inline code; compiled in batches of several files per translation
# unit, that work is done once a batch (8 files: about a third of the time of
# compiling them apart; 16 cut the test programs' build by about another tenth). Files of one batch share a scope, so two files that
# define the same file-local name cannot share one: such a file is listed in its
# folder's CMakeLists.txt with vorns_test_apart() and compiles on its own. A new
# file can move the batch boundaries and so meet a clash: list it (or the file
# the compiler names) there too. A batch includes its files as it would headers,
# and GCC warns when a class with linkage (a test) derives from a type that has
# none (a fixture in an anonymous namespace), so a test file keeps its tests in
# the anonymous namespace that holds its fixtures.
option(VORNS_TEST_UNITY "Compile each test program's sources in batches (unity build)" ON)
set(VORNS_TEST_UNITY_BATCH 16 CACHE STRING "Test files per unity batch")

# ccache stores a compile that uses a precompiled header only when told to
# leave the header's macros and time stamps out of its key (the header's own
# contents stay in it); without this every test file would compile afresh.
function(vorns_test_launcher target)
  if(VORNS_TEST_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "/usr/bin/env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# The headers of the precompiled header every test program starts from.
set(VORNS_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <string> <vector>)

# The shared part of every test program: the floating-point mode reset and,
# with VORNS_TEST_PCH, the one precompiled header every test program reuses
# (parsing GoogleTest alone costs each test file over a second). Reuse needs the
# same compile options, so the test programs get theirs from here.
function(vorns_test_support)
  if(TARGET vorns_test_support)
    return()
  endif()
  add_library(vorns_test_support OBJECT ${CMAKE_SOURCE_DIR}/tests/support/FpuModeReset.cpp
              ${CMAKE_SOURCE_DIR}/tests/support/ShardEnvironmentReset.cpp)
  vorns_test_launcher(vorns_test_support)
  target_compile_options(vorns_test_support PRIVATE ${VORNS_TEST_OPTIMIZE})
  target_link_libraries(vorns_test_support PRIVATE GTest::gtest)
  if(VORNS_TEST_PCH)
    target_precompile_headers(vorns_test_support PRIVATE ${VORNS_TEST_PCH_HEADERS})
  endif()
endfunction()

# By default CTest runs every GoogleTest test in a process of its own. Starting
# a test program costs more than most of its tests (loading the media
# libraries' hundred-odd shared objects alone takes about 0.4 s of CPU), so a
# run of the whole suite can instead start each program a few times, each
# process running one share of its tests (GoogleTest's sharding: every test
# runs exactly once, in one share). A failing share prints its whole output.
# 0 keeps one CTest test per GoogleTest test; N starts about one process per N
# test files of a folder.
set(VORNS_TEST_SHARD_FILES 0 CACHE STRING "Test files per CTest process (0: one process per test)")

# vorns_add_tests(<folder> [BATCH <files per unity batch>] [NO_SHARED_PCH] [COST <n>]
#                 [PCH <header>...] [LIBS <targets>...])
# One GoogleTest program per tested folder. A folder whose test files are heavy
# (many engine headers, large fixtures) takes a smaller batch, so that no batch
# compiles for much longer than the rest. A folder whose libraries add
# preprocessor flags of their own (SDL's -D_REENTRANT) cannot use the shared
# precompiled header, which was built without them: NO_SHARED_PCH. A folder
# whose files mostly include the same heavy engine headers names them with PCH
# (as <folder/Name.h>): the program then builds a precompiled header of its
# own, the shared one's headers and those, so each batch stops parsing them
# again (in the game's tests those headers were half of a batch's parse time).
# Every file of the folder then sees them, so they must be headers whose names
# no test file redefines; test fixtures' headers stay out (their file-local
# helpers would warn as unused in files that do not call them).
function(vorns_add_tests folder)
  cmake_parse_arguments(ARG "NO_SHARED_PCH" "BATCH;COST" "LIBS;PCH" ${ARGN})
  vorns_test_support()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # Every test program resets the floating-point mode between its tests.
  add_executable(tests_${folder} ${srcs} $<TARGET_OBJECTS:vorns_test_support>)
  target_compile_options(tests_${folder} PRIVATE ${VORNS_TEST_OPTIMIZE})
  vorns_test_launcher(tests_${folder})
  if(VORNS_TEST_PCH AND ARG_PCH)
    target_precompile_headers(tests_${folder} PRIVATE ${VORNS_TEST_PCH_HEADERS} ${ARG_PCH})
  elseif(VORNS_TEST_PCH AND NOT ARG_NO_SHARED_PCH)
    target_precompile_headers(tests_${folder} REUSE_FROM vorns_test_support)
  endif()
  if(VORNS_TEST_UNITY)
    # A folder's own batch size applies up to the tree's: a tree configured
    # with smaller batches (the sanitized one, whose units compile about twice
    # as long) keeps them for every folder.
    set(batch ${VORNS_TEST_UNITY_BATCH})
    if(ARG_BATCH AND ARG_BATCH LESS batch)
      set(batch ${ARG_BATCH})
    endif()
    set_target_properties(tests_${folder} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
  target_include_directories(tests_${folder} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(tests_${folder} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The tests run through env(1) so each gets the headless drivers and the tree's folders;
  # a multi-value ENVIRONMENT property does not survive test discovery.
  set_target_properties(tests_${folder} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;VORNS_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORNS_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(VORNS_TEST_SHARD_FILES GREATER 0)
    list(LENGTH srcs files)
    math(EXPR shards "(${files} + ${VORNS_TEST_SHARD_FILES} - 1) / ${VORNS_TEST_SHARD_FILES}")
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      add_test(NAME tests_${folder}.${index}of${shards}
        COMMAND /usr/bin/env GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index}
                SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORNS_SOURCE_DIR=${CMAKE_SOURCE_DIR}
                VORNS_BINARY_DIR=${CMAKE_BINARY_DIR} $<TARGET_FILE:tests_${folder}> --gtest_brief=1)
      # A share runs many tests, some of them whole games of a minute or more
      # on a loaded machine: the suite's per-test bound is too tight for it.
      set_tests_properties(tests_${folder}.${index}of${shards} PROPERTIES TIMEOUT 900)
      # A folder whose shares play whole games (tens of seconds each) says so:
      # a clean tree has no record of earlier runs' times, and CTest then
      # starts the costly shares first rather than leave one for the end.
      if(ARG_COST)
        set_tests_properties(tests_${folder}.${index}of${shards} PROPERTIES COST ${ARG_COST})
      endif()
    endforeach()
  else()
    gtest_discover_tests(tests_${folder} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# vorns_test_apart(<file>...)
# Test files (of the calling folder) that compile on their own rather than in a
# unity batch, because they define a file-local name another file of the folder
# also defines, or include two headers that cannot meet in one translation unit.
# One line per file, with the clash it avoids.
function(vorns_test_apart)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
