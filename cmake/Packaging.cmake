# One Debian package (`cpack -G DEB` in the build folder) with everything a
# user installs: dubext, dubhost, the GNOME Files module, the Nemo, Dolphin and
# Thunar entries, the desktop entries, the icons and the help page. Its
# dependencies are computed from the binaries by dpkg-shlibdeps.
#
# The package installs under /usr whatever the build's prefix; the Nautilus
# module's folder is absolute, and the DEB generator stages it with DESTDIR.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brindle developers")
set(CPACK_PACKAGE_CONTACT "Brindle developers <brindle@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "replaces a movie's camera sound with the matching recorder file")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Select the movies and the separately recorded sound files together in the"
  "file manager and pick one command: Brindle finds, by audio fingerprinting,"
  "which recording belongs to which movie and at what offset, and writes beside"
  "each matched movie a new movie with the same picture (copied, not re-encoded)"
  "and the recorder's sound, aligned."
  "."
  "The package holds the dubext command, the dubhost settings window, a GNOME"
  "Files (Nautilus) module and context-menu entries for Nemo and Dolphin. For"
  "Thunar, each user runs: dubext integrate")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://example.org/brindle)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian wants 0755 folders whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Packaging: the .deb installs under /usr; configure with "
                 "-DCMAKE_INSTALL_PREFIX=/usr so that paths built into the programs agree")
endif()

# Every Debian package carries its copyright and changelog in its doc folder.
set(brindle_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
               ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
                RESULT_VARIABLE brindle_gzip_result)
if(NOT brindle_gzip_result EQUAL 0)
  message(FATAL_ERROR "Packaging: gzip failed on the changelog")
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${brindle_doc_dir})

include(CPack)
