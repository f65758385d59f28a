# Cross-compiles for 32-bit ARM Linux with hardware floating point (Debian
# armhf: 32-bit Raspberry Pi OS on the Pi 2 and later), tested under
# qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZEPHLIST_CROSS_TRIPLE arm-linux-gnueabihf)
set(ZEPHLIST_QEMU_ARCH arm)
set(ZEPHLIST_DEBIAN_ARCH armhf)
# The clock and file times past 2038 as on 64-bit systems: a 64-bit time_t,
# which needs 64-bit file offsets too. Debian 12's armhf libzip has a 32-bit
# time_t in its interface, so ZEPHLIST_CROSS_DEPS names the prefix of one
# built with this file (.ci/cross-deps armhf), linked statically.
if(NOT ZEPHLIST_CROSS_DEPS)
  get_filename_component(ZEPHLIST_CROSS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/armhf/deps ABSOLUTE)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC notes where the passing of a structure by value changed in GCC 7.1;
# every binary here comes from one compiler, so the notes only bury the log.
set(CMAKE_C_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64 -Wno-psabi")
