# WAYPOINT_MEMORY_CHECK picks the memory checker the tests run the demo under.
#   sanitizers: every target is built with AddressSanitizer and
#               UndefinedBehaviorSanitizer, and the first fault stops the program;
#   valgrind:   the demo runs under valgrind memcheck.
# Both add memory_check_test, which expects exactly the one intended leak.

set(WAYPOINT_MEMORY_CHECK "" CACHE STRING "Memory checker for the tests: sanitizers, valgrind or empty")
set_property(CACHE WAYPOINT_MEMORY_CHECK PROPERTY STRINGS "" sanitizers valgrind)

if(WAYPOINT_MEMORY_CHECK STREQUAL "sanitizers")
  # Every translation unit alike: a sanitizer sees only what is instrumented.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(WAYPOINT_MEMORY_CHECK STREQUAL "valgrind")
  find_program(WAYPOINT_VALGRIND valgrind REQUIRED)
elseif(NOT WAYPOINT_MEMORY_CHECK STREQUAL "")
  message(FATAL_ERROR "WAYPOINT_MEMORY_CHECK is '${WAYPOINT_MEMORY_CHECK}': use sanitizers, valgrind or nothing")
endif()
