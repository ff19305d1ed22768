# Renders a manual page as man shows it on an 80-column terminal; any warning fails.
set(ENV{MANWIDTH} 80)
execute_process(COMMAND man --warnings -l "${PAGE}"
    OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${PAGE} (status ${rc}):\n${warnings}")
endif()
