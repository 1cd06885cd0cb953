# waypoint_screenshot(CHROMIUM URL PNG WIDTH HEIGHT)
# Takes a screenshot of URL in headless Chromium, WIDTH x HEIGHT pixels, into PNG.
# Included by the scripts that render the docs' pictures.

function(waypoint_screenshot chromium url png width height)
  # Chromium will not start as root with its sandbox on; everyone else keeps it.
  set(sandbox "")
  execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(user STREQUAL "0")
    set(sandbox --no-sandbox)
  endif()
  set(profile "${png}.profile")
  file(REMOVE_RECURSE "${profile}")
  execute_process(
    COMMAND "${chromium}" --headless ${sandbox} --disable-gpu --disable-quic --no-first-run
            --disable-background-networking --disable-component-update --disable-sync
            --user-data-dir=${profile} --hide-scrollbars --force-device-scale-factor=1
            --window-size=${width},${height} --screenshot=${png} "${url}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
  file(REMOVE_RECURSE "${profile}")
  if(NOT status EQUAL 0 OR NOT EXISTS "${png}")
    message(FATAL_ERROR "${chromium} could not render ${url} (${status}):\n${output}${errors}")
  endif()
endfunction()
