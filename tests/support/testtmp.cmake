# The test suite's temporary folder (its tests' TMPDIR):
#   cmake -DFOLDER=<folder> -DSTEP=start -P testtmp.cmake   makes it anew, empty
#   cmake -DFOLDER=<folder> -DSTEP=check -P testtmp.cmake   fails, naming them, when anything is
#                                                          left in it; else removes it
# Every test writes into temporary folders of its own and removes them with itself.
if(STEP STREQUAL "start")
    file(REMOVE_RECURSE "${FOLDER}")
    file(MAKE_DIRECTORY "${FOLDER}")
elseif(STEP STREQUAL "check")
    file(GLOB_RECURSE left RELATIVE "${FOLDER}" LIST_DIRECTORIES true "${FOLDER}/*")
    if(left)
        list(JOIN left "\n  " names)
        message(FATAL_ERROR "Las pruebas han dejado en su carpeta temporal ${FOLDER}:\n  ${names}")
    endif()
    file(REMOVE_RECURSE "${FOLDER}")
else()
    message(FATAL_ERROR "STEP: start o check")
endif()
