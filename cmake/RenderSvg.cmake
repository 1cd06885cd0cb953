# cmake -DCHROMIUM=... -DSVG=... -DPNG=... [-DWIDTH=...] -P RenderSvg.cmake
# Renders an SVG in headless Chromium into a PNG of the SVG's own size, or
# of its left part WIDTH pixels wide.

include(${CMAKE_CURRENT_LIST_DIR}/Screenshot.cmake)

foreach(variable CHROMIUM SVG PNG)
  if(NOT ${variable})
    message(FATAL_ERROR "RenderSvg.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${SVG}" head LIMIT 4096)
if(NOT head MATCHES "<svg [^>]*width='([0-9]+)' height='([0-9]+)'")
  message(FATAL_ERROR "${SVG} names no width and height")
endif()
set(width "${CMAKE_MATCH_1}")
set(height "${CMAKE_MATCH_2}")
if(WIDTH AND WIDTH LESS width)
  set(width "${WIDTH}")
endif()

get_filename_component(svg "${SVG}" ABSOLUTE)
get_filename_component(png "${PNG}" ABSOLUTE)
waypoint_screenshot("${CHROMIUM}" "file://${svg}" "${png}" ${width} ${height})
