# Whether a built program holds the test builds' host-call seams: run as
#   cmake -DNM=nm -DPROGRAM=file -DEXPECT=absent|present "-DSEAMS=name;name..." -P seam-check.cmake
# The programs that users get must have none; the test suite must have them all, which also
# shows that the check can see them.
if(NOT SEAMS)
    message(FATAL_ERROR "no seam names given to look for")
endif()
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR symbols STREQUAL "")
    message(FATAL_ERROR "${NM} could not list the symbols of ${PROGRAM}")
endif()
foreach(seam ${SEAMS})
    string(FIND "${symbols}" "${seam}" at)
    if(EXPECT STREQUAL "absent" AND NOT at EQUAL -1)
        message(FATAL_ERROR "${PROGRAM} holds the test seam ${seam}")
    elseif(EXPECT STREQUAL "present" AND at EQUAL -1)
        message(FATAL_ERROR "${PROGRAM} lacks the test seam ${seam}")
    endif()
endforeach()
