# Formats a manual page as plain UTF-8 text:
#   cmake -DGROFF=groff -DINPUT=page.1 -DOUTPUT=page.txt -P man-to-text.cmake
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-o -P-u ${INPUT} OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${INPUT}")
endif()
