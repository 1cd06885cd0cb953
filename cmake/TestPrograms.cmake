# Programs outside the build that the picture's tests and targets run:
# xmllint checks that a picture is well-formed XML, and headless Chromium
# renders one. WAYPOINT_CHROMIUM is the setting for a browser that is not on
# PATH. With WAYPOINT_REQUIRE_ALL_TESTS, as in CI, neither may be missing
# when the tests are built; a build without tests needs neither.

option(WAYPOINT_REQUIRE_ALL_TESTS "Fail to configure rather than skip a test whose program is missing" OFF)

if(NOT WAYPOINT_BUILD_TOOLS)
  return()
endif()
find_program(WAYPOINT_CHROMIUM NAMES chromium chromium-browser google-chrome-stable google-chrome
             DOC "Chromium or Chrome, to render pictures")
if(NOT WAYPOINT_BUILD_TESTS)
  return()
endif()
find_program(WAYPOINT_XMLLINT xmllint REQUIRED DOC "xmllint, from libxml2-utils")
if(WAYPOINT_REQUIRE_ALL_TESTS AND NOT WAYPOINT_CHROMIUM)
  message(FATAL_ERROR "No chromium: install it, or set WAYPOINT_CHROMIUM to a browser")
endif()
if(NOT WAYPOINT_CHROMIUM)
  message(STATUS "No chromium found: the render test will be skipped (set WAYPOINT_CHROMIUM to use one)")
endif()
