# Outside libraries. Only platform/ (and the content kit, for packing) use them
# directly; everything above reaches them through platform/.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBMD REQUIRED IMPORTED_TARGET libmd)

find_library(STORM_LIBRARY NAMES storm REQUIRED)
find_path(STORM_INCLUDE_DIR StormLib.h REQUIRED)
add_library(Storm::Storm UNKNOWN IMPORTED)
set_target_properties(Storm::Storm PROPERTIES IMPORTED_LOCATION ${STORM_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${STORM_INCLUDE_DIR})

if(VORNS_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VORNS_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
