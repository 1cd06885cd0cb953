# cmake -DPROGRAM=... -DOUTPUT=... -P RunToFile.cmake
# Runs PROGRAM and writes what it prints to OUTPUT; fails when PROGRAM fails.

execute_process(COMMAND ${PROGRAM} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
