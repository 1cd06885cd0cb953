# cmake -DPROGRAM=... -DOUTPUT=... -P RunToFile.cmake
# Runs PROGRAM and writes what it prints to OUTPUT; fails when PROGRAM fails.

# In a sanitizer build the demo's leak, which is its lesson, would fail the run.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND ${PROGRAM} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
