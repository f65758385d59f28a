# Shared by the Linux cross builds: Debian's cross toolchain for
# ZEPHLIST_CROSS_TRIPLE, with the target's libraries from Debian's multiarch
# packages (libzip-dev:<arch>, zlib1g-dev:<arch>) in /usr/lib/<triple>, so the
# host's root is the target's root too. Programs built here run under QEMU
# user emulation, and find the target's loader and libraries in the same
# multiarch folders.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZEPHLIST_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZEPHLIST_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZEPHLIST_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads only the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ZEPHLIST_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${ZEPHLIST_QEMU_ARCH}-static)
# The package's dependencies: dpkg-shlibdeps reads the target's binaries
# with its objdump.
set(CMAKE_OBJDUMP /usr/bin/${ZEPHLIST_CROSS_TRIPLE}-objdump)
