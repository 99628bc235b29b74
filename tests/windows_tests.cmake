# The portable tests as a Windows program, run under Wine by
# scripts/test-windows (CTest cannot list the tests of a Windows binary).
# GoogleTest is compiled from Debian's sources, without this project's
# warning flags, which it was not written for.
set(KESTREL_GTEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${KESTREL_GTEST_SOURCES}/CMakeLists.txt)
  message(WARNING "GoogleTest sources not found: the Windows tests are not built")
  return()
endif()
get_directory_property(kestrel_saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KESTREL_GTEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${kestrel_saved_options}")

# The console's code page conversion and its VT input exist on Windows alone.
add_executable(kestrel_tests ${KESTREL_PORTABLE_TESTS}
  ${PROJECT_SOURCE_DIR}/terminal/console_code_page_test.cc
  ${PROJECT_SOURCE_DIR}/terminal/console_windows_test.cc)
target_link_libraries(kestrel_tests PRIVATE kestrel_testing kestrel_app kestrel_tools gtest_main)
target_link_options(kestrel_tests PRIVATE -static)

# Stands in for the command interpreter in the sessions run under Wine: it
# marks each clearing of the screen in standard output.
add_executable(clear_marker clear_marker.cc)
target_link_options(clear_marker PRIVATE -static)

# Starts the Windows program in the sessions typed on the console under Wine,
# sends it a console control event, and reports its exit code and the console
# input mode before and after.
add_executable(console_launcher console_launcher.cc)
target_link_options(console_launcher PRIVATE -static)
