# cmake -DCHROMIUM=... -DSVG=... -DPNG=... [-DWIDTH=...] -P RenderSvg.cmake
# Renders an SVG in headless Chromium into a PNG of the SVG's own size, or
# of its left part WIDTH pixels wide.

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
if(WIDTH AND WIDTH LESS width)
  set(width "${WIDTH}")
endif()
set(size "${width},${CMAKE_MATCH_2}")

# Chromium will not start as root with its sandbox on; everyone else keeps it.
set(sandbox "")
execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(user STREQUAL "0")
  set(sandbox --no-sandbox)
endif()

get_filename_component(svg "${SVG}" ABSOLUTE)
get_filename_component(png "${PNG}" ABSOLUTE)
set(profile "${png}.profile")
file(REMOVE_RECURSE "${profile}")
execute_process(
  COMMAND "${CHROMIUM}" --headless ${sandbox} --disable-gpu --disable-quic --no-first-run
          --disable-background-networking --disable-component-update --disable-sync
          --user-data-dir=${profile} --hide-scrollbars --force-device-scale-factor=1
          --window-size=${size} --screenshot=${png} "file://${svg}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
file(REMOVE_RECURSE "${profile}")
if(NOT status EQUAL 0 OR NOT EXISTS "${png}")
  message(FATAL_ERROR "${CHROMIUM} could not render ${svg} (${status}):\n${output}${errors}")
endif()
