# The house plan: each folder is one layer, built as one library that links
# only the layers it may use. The same list is checked against the sources:
# a file that includes a header of a layer its folder may not use stops the
# configuration, naming the file and the include. Every layer may use base/.
# Tests (files named *_test.cc) belong to the test programs and may use anything.

# kestrel_check_includes(ROOT FOLDER FILES ALLOWED [INTERNAL header...])
# Stops with the file's name when one of FILES (relative to ROOT, in FOLDER)
# includes a header of a folder not in ALLOWED, or one of the INTERNAL
# headers (folder/name.h) of another folder, which only that folder's own
# files may include. Tests (*_test.cc) are skipped.
function(kestrel_check_includes root folder files allowed)
  cmake_parse_arguments(CHECK "" "" "INTERNAL" ${ARGN})
  foreach(file ${files})
    if(file MATCHES "_test\\.cc$")
      continue()
    endif()
    file(STRINGS ${root}/${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(include ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${include}")
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${include}")
      if(NOT used IN_LIST allowed)
        message(FATAL_ERROR "${file}: ${folder}/ may not use ${used}/ (${include}); "
                            "it may use: ${allowed}")
      endif()
      if(NOT used STREQUAL folder AND header IN_LIST CHECK_INTERNAL)
        message(FATAL_ERROR "${file}: ${header} is internal to ${used}/ (${include}); "
                            "use the headers ${used}/ shows the others")
      endif()
    endforeach()
  endforeach()
endfunction()

# kestrel_layer(FOLDER [USES layer...] [SOURCES file...] [INTERNAL header...])
# Makes the library kestrel_FOLDER from the sources (headers only when none).
# The INTERNAL headers (names in FOLDER) are for FOLDER's own files: no
# folder declared after it may include them.
function(kestrel_layer folder)
  cmake_parse_arguments(LAYER "" "" "USES;SOURCES;INTERNAL" ${ARGN})
  foreach(header ${LAYER_INTERNAL})
    set_property(GLOBAL APPEND PROPERTY KESTREL_INTERNAL_HEADERS ${folder}/${header})
  endforeach()
  get_property(internal GLOBAL PROPERTY KESTREL_INTERNAL_HEADERS)
  file(GLOB files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cc)
  # An edited include is checked again at the next build.
  foreach(file ${files})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  kestrel_check_includes(${PROJECT_SOURCE_DIR} ${folder} "${files}" "${folder};base;${LAYER_USES}"
                         INTERNAL ${internal})

  set(libraries)
  foreach(layer ${LAYER_USES})
    list(APPEND libraries kestrel_${layer})
  endforeach()
  if(LAYER_SOURCES)
    add_library(kestrel_${folder} STATIC ${LAYER_SOURCES})
    target_include_directories(kestrel_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(kestrel_${folder} PUBLIC kestrel_base ${libraries})
  else()
    add_library(kestrel_${folder} INTERFACE)
    target_include_directories(kestrel_${folder} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(kestrel_${folder} INTERFACE ${libraries})
  endif()
endfunction()
