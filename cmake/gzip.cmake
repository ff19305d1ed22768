# Compresses IN to OUT as Debian wants documentation: gzip -9 without a name or time stamp.
execute_process(COMMAND gzip -9n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(rc)
    message(FATAL_ERROR "gzip ${IN}: status ${rc}")
endif()
