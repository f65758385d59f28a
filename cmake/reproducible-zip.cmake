# cpack's post-build script for the Windows zip: rewritten so that two builds
# of one commit give the same bytes (cpack stamps the files with the time
# they were installed, in the order the folder lists them).
find_program(ZEPHLIST_PYTHON python3 REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${ZEPHLIST_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/reproducible_zip.py ${package}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot rewrite ${package}")
  endif()
endforeach()
