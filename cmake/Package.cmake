# What `cmake --install` puts in place beside the two programs, and the Debian package that
# CPack makes of it (scripts/package.sh): the manual pages, gzipped as Debian keeps them, the
# copyright file and the changelog. The demo tests are installed with the tool that makes them.
include(GNUInstallDirs)

set(KELDRIX_GZIPPED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
foreach(source ${PROJECT_SOURCE_DIR}/man/keldrix.1 ${PROJECT_SOURCE_DIR}/man/keldrix-tool.1
        ${PROJECT_SOURCE_DIR}/packaging/changelog)
    get_filename_component(name ${source} NAME)
    set(gzipped ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${gzipped}
        COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${gzipped}
                -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
        DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
        VERBATIM)
    list(APPEND KELDRIX_GZIPPED ${gzipped})
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${KELDRIX_GZIPPED})

install(FILES ${CMAKE_BINARY_DIR}/packaging/keldrix.1.gz
              ${CMAKE_BINARY_DIR}/packaging/keldrix-tool.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keldrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KELDRIX")
set(CPACK_PACKAGE_CONTACT "KELDRIX maintainers <keldrix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen vocabulary test program for the terminal")
# The long description below the summary; CPack indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A student picks a test file, types a name and answers shuffled multiple-choice
questions with the keys 1 to 4 on an 80x25 text page; every result is appended
to a score log. keldrix-tool makes test files from CSV or quiz text and reads
the score log. Four demo tests are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_KELDRIX_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStrip.cmake)
include(CPack)
