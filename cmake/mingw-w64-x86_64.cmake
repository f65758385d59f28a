# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads);
# libzip from build/windows/deps, tests under Wine in build/windows/wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEPHLIST_MINGW_TRIPLE x86_64-w64-mingw32)
set(ZEPHLIST_WINDOWS_BUILD windows)
set(ZEPHLIST_WINE_RUNNER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
