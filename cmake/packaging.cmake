set(CPACK_PACKAGE_NAME zephlist)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zephlist maintainers <maintainers@zephlist.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "list a BBS's requestable files and pack the list for download")
set(CPACK_STRIP_FILES ON)
# Reproducible packages: one time on every file (package-config.cmake.in), and a
# cross build's dependencies looked up for its architecture.
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-config.cmake.in ${CMAKE_BINARY_DIR}/package-config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package-config.cmake)

if(WIN32)
  # The Windows release: `cpack -G ZIP` in the build directory makes
  # zephlist-<version>-win64.zip (zephlist-<version>-win32.zip from the
  # 32-bit build), one folder of that name holding the installed tree
  # (bin\zephlist.exe and its helpers, the documents).
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME zephlist-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME zephlist-${PROJECT_VERSION}-win64)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible-zip.cmake)
  include(CPack)
  return()
endif()

# A Debian package of the installed tree: `cpack -G DEB` in the build
# directory. Its dependencies come from the libraries the binaries link
# (dpkg-shlibdeps), so libzip and the C++ runtime are named without a list here.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "zephlist reads the configuration and file-area databases of a NARV\n\
bulletin-board system, writes the listing QCFILE.DIR of every file that\n\
callers can request, packs it into QCFILE.ZIP and records the run in the\n\
BBS's activity log. It runs natively, with DOS drives mapped to host\n\
directories, beside a BBS kept in a DOS emulator.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(ZEPHLIST_DEBIAN_ARCH)
  # A cross build: the package is of the target's architecture.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZEPHLIST_DEBIAN_ARCH})
endif()
include(CPack)
