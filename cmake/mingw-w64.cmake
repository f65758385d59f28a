# What both Windows toolchains share (mingw-w64-x86_64.cmake and
# mingw-w64-i686.cmake set the triple, the build folder and the Wine runner
# first). Everything links statically, so the .exe files need only the system DLLs.
# ZEPHLIST_WINDOWS_DEPS names the prefix holding the libraries built for this
# toolchain (libzip, by .ci/windows-deps); Debian's MinGW packages (zlib) sit
# under /usr/<triple>.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZEPHLIST_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEPHLIST_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEPHLIST_MINGW_TRIPLE}-windres)

if(NOT ZEPHLIST_WINDOWS_DEPS)
  get_filename_component(ZEPHLIST_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/${ZEPHLIST_WINDOWS_BUILD}/deps ABSOLUTE)
endif()
# try_compile projects read this file again, in the same process.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEPHLIST_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEPHLIST_MINGW_TRIPLE} ${ZEPHLIST_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# pkg-config reads only this target's .pc files, with their static link lines.
set(ENV{PKG_CONFIG_LIBDIR} "${ZEPHLIST_WINDOWS_DEPS}/lib/pkgconfig:/usr/${ZEPHLIST_MINGW_TRIPLE}/lib/pkgconfig")
set(PKG_CONFIG_ARGN --static)

# Programs built here run under Wine, headless, in the build's Wine prefix
# (tests/wine, or tests/wine32 for the 32-bit build).
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/${ZEPHLIST_WINE_RUNNER} ABSOLUTE)
