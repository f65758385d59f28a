# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 (posix threads,
# DWARF-2 unwinding); libzip from build/win32/deps, tests under 32-bit Wine
# in build/win32/wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZEPHLIST_MINGW_TRIPLE i686-w64-mingw32)
set(ZEPHLIST_WINDOWS_BUILD win32)
set(ZEPHLIST_WINE_RUNNER wine32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# time_t 64 bits wide, as on 64-bit Windows, in libzip as in the programs:
# MinGW-w64 makes it 32 bits wide on i686 unless told, and archive times
# past January 2038 would wrap. msvcrt.dll has the 64-bit time functions.
set(CMAKE_C_FLAGS_INIT -D__MINGW_USE_VC2005_COMPAT)
set(CMAKE_CXX_FLAGS_INIT -D__MINGW_USE_VC2005_COMPAT)
