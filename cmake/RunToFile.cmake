# cmake -DPROGRAM=... -DOUTPUT=... [-DFIXED_ADDRESSES=ON] -P RunToFile.cmake
# Runs PROGRAM and writes what it prints to OUTPUT; fails when PROGRAM fails.
# With FIXED_ADDRESSES, and where the system allows it, the program runs with
# address randomisation off, in an empty environment, by a relative path: its
# addresses are then the same on every run on this machine, wherever the
# build tree is.

# In a sanitizer build the demo's leak, which is its lesson, would fail the run.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
get_filename_component(folder "${PROGRAM}" DIRECTORY)
get_filename_component(name "${PROGRAM}" NAME)
set(command "${PROGRAM}")
if(FIXED_ADDRESSES)
  find_program(setarch setarch)
  if(setarch)
    execute_process(COMMAND ${setarch} -R true RESULT_VARIABLE allowed OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(setarch AND allowed EQUAL 0)
    # env -i, so that no variable of this shell moves the stack.
    set(command ${setarch} -R env -i ASAN_OPTIONS=detect_leaks=0 ./${name})
  else()
    message(STATUS "Address randomisation cannot be turned off here: the addresses will differ from run to run")
  endif()
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY "${folder}" OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
