# One place for the warning flags of every target of ours, tests included. Warnings become
# errors only with KELDRIX_WERROR=ON (the project's own scripts and CI turn it on), so that
# a user's or packager's build never fails on a warning a newer compiler adds.
option(KELDRIX_WERROR "Treat compiler warnings as errors" OFF)
function(keldrix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
    if(KELDRIX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
