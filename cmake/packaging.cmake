# Installation and packages. On POSIX systems the program goes to bin/, its
# manual pages, compressed, to share/man/man1 and the licence and changelog
# to share/doc/kestrelbook, and CPack makes a Debian package; the Windows
# program, a copy of the README, the users' guide (Windows has no manual
# pages) and the licence go to the top of a .zip.
include(GNUInstallDirs)

# Who answers for the package, in its control file and its copyright file.
set(KESTREL_MAINTAINER "Kestrelbook developers <developers@kestrelbook.example>"
    CACHE STRING "The package's maintainer: a name and a mail address in angle brackets")

if(WIN32)
  install(TARGETS kestrelbook kestrelbook-csv RUNTIME DESTINATION .)
  install(FILES README.md doc/users-guide.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  install(TARGETS kestrelbook kestrelbook-csv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(packaging ${CMAKE_BINARY_DIR}/packaging)
  set(docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrelbook)

  # The manual pages and the changelog go compressed, as Debian's policy asks.
  set(compressed)
  foreach(source app/kestrelbook.1 tools/kestrelbook-csv.1 cmake/debian/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(
      OUTPUT ${packaging}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${source}
              -DOUTPUT=${packaging}/${name}.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      VERBATIM)
    list(APPEND compressed ${packaging}/${name}.gz)
  endforeach()
  add_custom_target(kestrel_compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${packaging}/kestrelbook.1.gz ${packaging}/kestrelbook-csv.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${packaging}/changelog.gz DESTINATION ${docs})

  # The copyright file in Debian's machine-readable format, its licence the
  # text of LICENSE after the copyright line, each line indented by a space
  # and an empty one written as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  if(NOT license MATCHES "^Copyright ([^\n]*)\n\n")
    message(FATAL_ERROR "LICENSE does not begin with its copyright line and an empty line")
  endif()
  set(KESTREL_COPYRIGHT "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^[^\n]*\n\n" "" license "${license}")
  string(REGEX REPLACE "\n$" "" license "${license}")
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " KESTREL_LICENSE_TEXT " ${license}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${packaging}/copyright @ONLY)
  install(FILES ${packaging}/copyright DESTINATION ${docs})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

set(CPACK_PACKAGE_NAME kestrelbook)
set(CPACK_PACKAGE_VENDOR "Kestrelbook developers")
set(CPACK_PACKAGE_CONTACT "${KESTREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "card-index database for the text console")
# Lines of at most 80 characters, as the package's control file shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrelbook keeps records, each an ordered list of text fields under column\n"
    "names of your own choosing, in a plain-text file, with every screen text in\n"
    "a plain-text configuration file. kestrelbook-csv moves the records to and\n"
    "from CSV.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY kestrelbook)
set(CPACK_STRIP_FILES ON)

# The Debian package: /usr, the system's own architecture, and the libraries
# the programs link against found by dpkg-shlibdeps.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
