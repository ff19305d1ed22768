# Shows that the teacher's tool links no object of the program: no symbol that the program's
# libraries (logic and platform) define is defined in the tool, while the formats the two
# share are. Run by ctest:
#   cmake -DNM=nm -DTOOL=keldrix-tool -DPROGRAM="liblogic.a;libplatform.a" -P tool-links.cmake
cmake_minimum_required(VERSION 3.20)

# The external symbols that files define in code or data (T, D, B, R). Weak ones (W, V, u:
# inline functions and templates from shared headers) may stand in both without linking
# anything of the other.
function(strong_symbols out)
    execute_process(COMMAND ${NM} -P -g --defined-only ${ARGN}
                    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${ARGN}: ${errors}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    set(names)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ ]+) [TDBR] ")
            list(APPEND names ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

strong_symbols(program ${PROGRAM})
strong_symbols(tool ${TOOL})

# Both listings must hold what they are known to: otherwise the check would pass on nothing.
set(runTest ${program})
list(FILTER runTest INCLUDE REGEX "RunTest")
set(crc ${tool})
list(FILTER crc INCLUDE REGEX "Crc32")
if(NOT runTest)
    message(FATAL_ERROR "no RunTest among the symbols of ${PROGRAM}")
endif()
if(NOT crc)
    message(FATAL_ERROR "no Crc32 among the symbols of ${TOOL}")
endif()

set(shared)
foreach(name IN LISTS tool)
    if(name IN_LIST program)
        list(APPEND shared ${name})
    endif()
endforeach()
if(shared)
    list(JOIN shared "\n  " lines)
    message(FATAL_ERROR "${TOOL} links objects of the program; it defines:\n  ${lines}")
endif()
list(LENGTH tool toolCount)
list(LENGTH program programCount)
message(STATUS "keldrix-tool: ${toolCount} symbols, none of the program's ${programCount}")
