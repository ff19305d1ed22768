# Gives the demo folder an empty score log (and answers log) unless it has a score log (in
# any letter case).
file(GLOB logs "${FOLDER}/*")
foreach(f ${logs})
    get_filename_component(name "${f}" NAME)
    string(TOUPPER "${name}" name)
    if(name STREQUAL "PLOXE.SCR")
        return()
    endif()
endforeach()
execute_process(COMMAND "${TOOL}" init "${FOLDER}" RESULT_VARIABLE rc)
if(rc AND NOT EXISTS "${FOLDER}/PLOXE.SCR")
    message(FATAL_ERROR "could not create ${FOLDER}/PLOXE.SCR")
endif()
