# Cross-compiles for 64-bit ARM Linux (Debian arm64: 64-bit Raspberry Pi OS
# on the Pi 3, 4 and 5), tested under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZEPHLIST_CROSS_TRIPLE aarch64-linux-gnu)
set(ZEPHLIST_QEMU_ARCH aarch64)
set(ZEPHLIST_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
