# The hardening that Debian builds its own programs with: fortified functions, the strong
# stack protector, format checks, full RELRO with immediate binding, and position-independent
# executables. These programs read files that any student of a class can write.
#
# The flags are those that dpkg-buildflags gives with every hardening feature on, less those
# it gives with them all off (the optimisation and debug flags, which the build type already
# chooses). Where dpkg-buildflags is missing, the set that Debian 12 gives stands in.
#
# KELDRIX_HARDENING: AUTO (the default) hardens the optimised builds (Release, RelWithDebInfo,
# MinSizeRel) without sanitizers: fortified functions need optimisation, and the sanitizers
# check memory more closely themselves. ON hardens every build, OFF none.
set(KELDRIX_HARDENING AUTO CACHE STRING "Build with the distribution's hardening flags: AUTO, ON or OFF")
set_property(CACHE KELDRIX_HARDENING PROPERTY STRINGS AUTO ON OFF)

set(harden OFF)
if(KELDRIX_HARDENING STREQUAL "ON")
    set(harden ON)
elseif(KELDRIX_HARDENING STREQUAL "AUTO" AND NOT KELDRIX_SANITIZE
       AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(harden ON)
elseif(NOT KELDRIX_HARDENING MATCHES "^(AUTO|ON|OFF)$")
    message(FATAL_ERROR "KELDRIX_HARDENING must be AUTO, ON or OFF, not '${KELDRIX_HARDENING}'")
endif()

# The words of dpkg-buildflags' value of name with the hardening features set to features
# (+all or -all), in out.
function(keldrix_buildflags program name features out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${features}
                ${program} --get ${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${program} --get ${name} failed (status ${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

# The flags of name that the hardening features add, in out.
function(keldrix_hardening_flags program name out)
    keldrix_buildflags(${program} ${name} +all hardened)
    keldrix_buildflags(${program} ${name} -all plain)
    if(plain)
        list(REMOVE_ITEM hardened ${plain})
    endif()
    set(${out} ${hardened} PARENT_SCOPE)
endfunction()

if(harden)
    find_program(KELDRIX_DPKG_BUILDFLAGS dpkg-buildflags)
    mark_as_advanced(KELDRIX_DPKG_BUILDFLAGS)
    if(KELDRIX_DPKG_BUILDFLAGS)
        keldrix_hardening_flags(${KELDRIX_DPKG_BUILDFLAGS} CPPFLAGS cpp)
        keldrix_hardening_flags(${KELDRIX_DPKG_BUILDFLAGS} CXXFLAGS cxx)
        keldrix_hardening_flags(${KELDRIX_DPKG_BUILDFLAGS} LDFLAGS ld)
        set(source "dpkg-buildflags")
    else()
        # A compiler's own default may define it already: a second definition would warn.
        set(cpp -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
        set(cxx -fstack-protector-strong -Wformat -Werror=format-security)
        set(ld -Wl,-z,relro -Wl,-z,now)
        set(source "built in")
    endif()
    add_compile_options(${cpp} ${cxx})
    add_link_options(${ld})
    # Position-independent code and executables, whatever the compiler's default.
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    list(JOIN cpp " " cpp)
    list(JOIN cxx " " cxx)
    list(JOIN ld " " ld)
    message(STATUS "Hardening (${source}): ${cpp} ${cxx}; linking: ${ld}; PIE")
else()
    message(STATUS "Hardening: off (KELDRIX_HARDENING=${KELDRIX_HARDENING}, ${CMAKE_BUILD_TYPE} build)")
endif()
