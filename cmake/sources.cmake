# The source folders, listed once: those of src/ for the platform library
# (the DOS world, the console's rendering, the host seams and this host's
# bodies, and the install layout, which the bundled tools link too) and for
# the program's library, and the bundled tools' folders of tools/. src/,
# tools/, tests/ and fuzz/ all take their files from here.
set(ZEPHLIST_PLATFORM_FOLDERS console dos host host/${ZEPHLIST_HOST} install)
set(ZEPHLIST_APP_FOLDERS run stages bbsdata)
set(ZEPHLIST_TOOL_FOLDERS pkzip zcommand)

# zephlist_glob(<variable> <root> <pattern> <folder>...): the files of each
# folder under <root> that match <pattern>, folder by folder, sorted within
# each. Every list of sources in the build is gathered this one way.
function(zephlist_glob variable root pattern)
  set(patterns "")
  foreach(folder ${ARGN})
    list(APPEND patterns ${root}/${folder}/${pattern})
  endforeach()
  file(GLOB found CONFIGURE_DEPENDS ${patterns})
  set(${variable} ${found} PARENT_SCOPE)
endfunction()
