find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)

add_library(orv::sdl2 ALIAS PkgConfig::SDL2)
add_library(orv::freetype ALIAS PkgConfig::FREETYPE)
add_library(orv::fontconfig ALIAS PkgConfig::FONTCONFIG)
add_library(orv::harfbuzz ALIAS PkgConfig::HARFBUZZ)
add_library(orv::vorbisfile ALIAS PkgConfig::VORBISFILE)
add_library(orv::ffmpeg ALIAS PkgConfig::FFMPEG)
# The program opens the movie libraries when it first plays a movie
# (media/movie_libraries.h), so the engine takes only their headers.
add_library(orv_ffmpeg_headers INTERFACE)
target_include_directories(orv_ffmpeg_headers INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_compile_options(orv_ffmpeg_headers INTERFACE ${FFMPEG_CFLAGS_OTHER})
add_library(orv::ffmpeg_headers ALIAS orv_ffmpeg_headers)
# iconv lives in glibc.
add_library(orv_iconv INTERFACE)
add_library(orv::iconv ALIAS orv_iconv)
