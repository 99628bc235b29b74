# Shows that the include check of cmake/layers.cmake stops a wrong include:
#   cmake -DWORK=<empty folder> -DINCLUDE=<folder/header.h> [-DFOLDER=book]
#         -P cmake/layers_test.cmake
# writes FOLDER/scan.h (store/ by default) including INCLUDE, a test file
# beside it including a screen header, and checks FOLDER as the build does:
# store/ may use platform/ and base/, book/ store/ too but not the store's
# internal store/line_scan.h. The test program runs it with an allowed, a
# forbidden and an internal include and reads what it says.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
if(NOT FOLDER)
  set(FOLDER store)
endif()
file(WRITE ${WORK}/${FOLDER}/scan.h "#pragma once\n#include <string>\n#include \"${INCLUDE}\"\n")
file(WRITE ${WORK}/${FOLDER}/scan_test.cc "#include \"store/line_scan.h\"\n")
kestrel_check_includes(${WORK} ${FOLDER} "${FOLDER}/scan.h;${FOLDER}/scan_test.cc"
                       "${FOLDER};base;platform;store" INTERNAL store/line_scan.h)
message(STATUS "${FOLDER}/ uses only what it may")
