# Cross-compiles for 32-bit ARM Linux with hardware floating point (Debian
# armhf: 32-bit Raspberry Pi OS on the Pi 2 and later), tested under
# qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZEPHLIST_CROSS_TRIPLE arm-linux-gnueabihf)
set(ZEPHLIST_QEMU_ARCH arm)
set(ZEPHLIST_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC notes where the passing of a structure by value changed in GCC 7.1;
# every binary here comes from one compiler, so the notes only bury the log.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
