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

# pkg-config reads only the target's .pc files. ZEPHLIST_CROSS_DEPS, when
# the toolchain names one, is a prefix of static libraries built for it
# (.ci/libzip-deps): its packages come first, in pkg-config and in CMake's
# package search, and link with their static link lines.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ZEPHLIST_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
if(ZEPHLIST_CROSS_DEPS)
  # try_compile projects read this file again, in the same process.
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEPHLIST_CROSS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${ZEPHLIST_CROSS_DEPS}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
  set(PKG_CONFIG_ARGN --static)
  list(PREPEND CMAKE_PREFIX_PATH ${ZEPHLIST_CROSS_DEPS})
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${ZEPHLIST_QEMU_ARCH}-static)
# The package's dependencies: dpkg-shlibdeps reads the target's binaries
# with its objdump.
set(CMAKE_OBJDUMP /usr/bin/${ZEPHLIST_CROSS_TRIPLE}-objdump)
