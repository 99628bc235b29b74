# cmake -DSOURCE=file -DOUTPUT=file.gz -P gzip_file.cmake
# Compresses a file as Debian's policy asks: gzip at its best, with neither
# the file's name nor its time in the header, so that every build of the same
# source gives the same bytes.
execute_process(COMMAND gzip -9 -n -c ${SOURCE} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${SOURCE}: ${result}")
endif()
