# Shows that the include check of cmake/layers.cmake stops a wrong include:
#   cmake -DWORK=<empty folder> -DINCLUDE=<folder/header.h> -P cmake/layers_test.cmake
# writes store/scan.h including INCLUDE, a test file beside it including a
# screen header, and checks store/ as the build does (store/ may use
# platform/ and base/). The test program runs it with an allowed and a
# forbidden include and reads what it says.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
file(WRITE ${WORK}/store/scan.h "#pragma once\n#include <string>\n#include \"${INCLUDE}\"\n")
file(WRITE ${WORK}/store/scan_test.cc "#include \"screens/screens.h\"\n")
kestrel_check_includes(${WORK} store "store/scan.h;store/scan_test.cc" "store;base;platform")
message(STATUS "store/ uses only what it may")
