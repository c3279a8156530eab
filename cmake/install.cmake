# What a sysop installs: the programs, their manual pages and the README, in the
# GNU directories under the prefix (cmake --install build --prefix /usr/local), and the
# same files as a Debian package (cpack -G DEB in the build directory; scripts/package).
include(GNUInstallDirs)

# Installing and packaging take the build as it stands: the package test runs them on a
# build whose tests are running, and a rebuild there would replace the binaries under test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS tamberlo tamberlo-list tamberlo-check tamberlo-file tamberlo-index RUNTIME
        DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go in compressed, as Debian keeps them.
set(TAMBERLO_MAN_PAGES tamberlo.1 tamberlo-list.1 tamberlo-check.1 tamberlo-file.1 tamberlo-index.1
    tamberlo.5)
set(compressed_pages)
foreach(page ${TAMBERLO_MAN_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/man/${page})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${source} ${compressed}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND compressed_pages ${compressed})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's policy for a package: the copyright file as it is, the changelog compressed
# (a native package's changelog.gz).
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The configuration file, every key commented out at its default, for the sysop to copy
# to /etc/tamberlo/tamberlo.ini: nothing reads it where it is installed.
install(FILES ${CMAKE_SOURCE_DIR}/config/tamberlo.ini DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME tamberlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upload filing door for bulletin boards")
# Lines of at most 80 characters, as lintian wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Tamberlo files a caller's uploads on a bulletin board: started as a door\n"
    "after the file-transfer session, it deletes duplicates, records each new\n"
    "file in the area's file-list database, logs it in SYSOP.LOG, moves it into\n"
    "the file area, credits the caller and asks for each description still\n"
    "missing. tamberlo-list shows the board's record files; tamberlo-check\n"
    "checks one upload for a board's own upload hook.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Tamberlo maintainers <maintainers@tamberlo.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Depends from the shared libraries the programs link (dpkg-shlibdeps, in dpkg-dev), and
# libarchive, which the door loads when it first reads an archive.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libarchive13)
# lsar and unar read the archive formats libarchive lacks.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS unar)
include(CPack)
