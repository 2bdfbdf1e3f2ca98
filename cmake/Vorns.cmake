# Helpers shared by every folder.

# vorns_add_library(<folder> [DEPS <targets>...])
# One static library per folder, made of every .cpp in it; the include root is
# the source root, so headers are included as "folder/Name.h".
function(vorns_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(vorns_${folder} STATIC ${srcs})
  target_include_directories(vorns_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(vorns_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# Most of a test file's compile time is code generation for GoogleTest's macros
# and the inline code of the headers it includes. The test programs' own sources
# therefore compile with -Og, which halves it; the engine libraries they test keep
# the build type's optimisation, and floating point is the same at every level
# (SSE, no contraction, no fast-math).
set(VORNS_TEST_OPTIMIZE -Og CACHE STRING "Optimisation of the test programs' own sources (empty: the build type's)")

# vorns_add_tests(<folder> [LIBS <targets>...])
# One GoogleTest program per tested folder.
function(vorns_add_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # Every test program resets the floating-point mode between its tests.
  add_executable(tests_${folder} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/FpuModeReset.cpp)
  target_compile_options(tests_${folder} PRIVATE ${VORNS_TEST_OPTIMIZE})
  target_include_directories(tests_${folder} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(tests_${folder} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The tests run through env(1) so each gets the headless drivers and the tree's folders;
  # a multi-value ENVIRONMENT property does not survive test discovery.
  set_target_properties(tests_${folder} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;VORNS_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORNS_BINARY_DIR=${CMAKE_BINARY_DIR}")
  gtest_discover_tests(tests_${folder} DISCOVERY_MODE PRE_TEST)
endfunction()
