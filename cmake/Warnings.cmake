# waypoint_warnings: the warning flags every target of this project links.

add_library(waypoint_warnings INTERFACE)

target_compile_options(waypoint_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion>
  $<$<CXX_COMPILER_ID:MSVC>:/W4>)

if(WAYPOINT_WARNINGS_AS_ERRORS)
  target_compile_options(waypoint_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Werror>
    $<$<CXX_COMPILER_ID:MSVC>:/WX>)
endif()
