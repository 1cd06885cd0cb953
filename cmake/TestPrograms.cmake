# Programs outside the build that the tools' tests and targets run: xmllint
# checks that a picture is well-formed XML; headless Chromium renders one and
# shows the explorer's page, driven through chromedriver by Python's
# selenium; gdb (with pyelftools) runs under the explorer and strace makes its
# tracing refused.
# WAYPOINT_CHROMIUM and the others are the settings for programs that are not
# on PATH. With WAYPOINT_REQUIRE_ALL_TESTS, as in CI, none may be missing when
# the tests are built; a build without tests needs none.

option(WAYPOINT_REQUIRE_ALL_TESTS "Fail to configure rather than skip a test whose program is missing" OFF)

if(NOT WAYPOINT_BUILD_TOOLS)
  return()
endif()
find_program(WAYPOINT_CHROMIUM NAMES chromium chromium-browser google-chrome-stable google-chrome
             DOC "Chromium or Chrome, to render pictures")
if(NOT WAYPOINT_BUILD_TESTS AND NOT WAYPOINT_BUILD_BENCHMARKS)
  return()
endif()

# The explorer's page in a browser, for its tests and its benchmark:
# chromedriver, and a Python that has selenium.
function(waypoint_has_selenium result candidate)
  execute_process(COMMAND ${candidate} -c "import selenium" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
find_program(WAYPOINT_CHROMEDRIVER chromedriver DOC "chromedriver, from chromium-driver")
find_program(WAYPOINT_PYTHON NAMES python3 VALIDATOR waypoint_has_selenium
             DOC "a Python 3 with selenium, from python3-selenium")
if(NOT WAYPOINT_BUILD_TESTS)
  return()
endif()
find_program(WAYPOINT_XMLLINT xmllint REQUIRED DOC "xmllint, from libxml2-utils")
# strace traces waypoint-explore, so that the kernel refuses gdb's tracing as
# some containers do.
find_program(WAYPOINT_STRACE strace DOC "strace, to test a refusal of tracing")
# The explorer's --events reads symbol tables with pyelftools, in gdb's Python.
function(waypoint_gdb_has_pyelftools result candidate)
  execute_process(COMMAND ${candidate} -nx -batch -ex "python import elftools.elf.elffile" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
find_program(WAYPOINT_GDB_FOR_TESTS gdb VALIDATOR waypoint_gdb_has_pyelftools
             DOC "gdb, whose Python has pyelftools, which the explorer's tests run")

set(missing "")
foreach(program CHROMIUM CHROMEDRIVER PYTHON STRACE GDB_FOR_TESTS)
  if(NOT WAYPOINT_${program})
    list(APPEND missing ${program})
  endif()
endforeach()
if(missing AND WAYPOINT_REQUIRE_ALL_TESTS)
  message(FATAL_ERROR "Missing for the tests: ${missing}. Install chromium chromium-driver python3-selenium strace gdb python3-pyelftools, "
                      "or set WAYPOINT_CHROMIUM and the others to programs that are elsewhere")
endif()
if(missing)
  message(STATUS "Missing for some tests, which will be skipped: ${missing} "
                 "(Debian: chromium chromium-driver python3-selenium strace gdb python3-pyelftools)")
endif()
