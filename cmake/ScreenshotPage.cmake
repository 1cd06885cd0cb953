# cmake -DCHROMIUM=... -DPAGE=... -DFRAGMENT=... -DPNG=... -DWIDTH=... -DHEIGHT=... -P ScreenshotPage.cmake
# A screenshot of a page, opened at FRAGMENT (such as #line=35), in headless Chromium.

include(${CMAKE_CURRENT_LIST_DIR}/Screenshot.cmake)

foreach(variable CHROMIUM PAGE PNG WIDTH HEIGHT)
  if(NOT ${variable})
    message(FATAL_ERROR "ScreenshotPage.cmake needs -D${variable}=...")
  endif()
endforeach()
get_filename_component(page "${PAGE}" ABSOLUTE)
get_filename_component(png "${PNG}" ABSOLUTE)
waypoint_screenshot("${CHROMIUM}" "file://${page}${FRAGMENT}" "${png}" ${WIDTH} ${HEIGHT})
