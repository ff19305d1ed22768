# Run by CPack on the staged files, before it packs them: the programs, already stripped of
# their symbols, also lose the sections that only name the compiler (.comment, .note), as
# Debian strips its own packages.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
if(NOT programs)
    message(FATAL_ERROR "no programs under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin")
endif()
foreach(program ${programs})
    execute_process(COMMAND ${CPACK_KELDRIX_STRIP} --remove-section=.comment --remove-section=.note ${program}
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${CPACK_KELDRIX_STRIP} failed on ${program}")
    endif()
endforeach()
