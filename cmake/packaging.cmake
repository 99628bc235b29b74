# Installation and packages. On POSIX systems the program goes to bin/ and its
# manual pages to share/man/man1, and CPack makes a Debian package; the
# Windows program and a copy of the README go to the top of a .zip archive.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS kestrelbook kestrelbook-csv RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  install(TARGETS kestrelbook kestrelbook-csv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES app/kestrelbook.1 tools/kestrelbook-csv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

set(CPACK_PACKAGE_NAME kestrelbook)
set(CPACK_PACKAGE_VENDOR "Kestrelbook developers")
set(CPACK_PACKAGE_CONTACT "Kestrelbook developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "card-index database for the text console")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrelbook keeps records, each an ordered list of text fields under column names of\
 your own choosing, in a plain-text file, with every screen text in a plain-text\
 configuration file. kestrelbook-csv moves the records to and from CSV.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kestrelbook)
set(CPACK_STRIP_FILES ON)

# The Debian package: /usr, the system's own architecture, and the libraries
# the programs link against found by dpkg-shlibdeps.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
