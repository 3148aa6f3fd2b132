# Renders the manual page as plain text: cmake -DGROFF=... -DIN=... -DOUT=... -P manual_text.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed: ${status}")
endif()
