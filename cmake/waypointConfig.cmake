# waypoint's tools for a project of one's own:
#
#   find_package(waypoint REQUIRED)
#   add_executable(my_program main.cpp)
#   waypoint_explore(my_program)
#
# gives the target explore-my_program, which builds my_program, runs it under
# waypoint-explore in the terminal (so that a prompt of the program works) and
# writes my_program.html into the build folder. The imported executables
# waypoint::lifelines and waypoint::explore are the tools themselves.

include(${CMAKE_CURRENT_LIST_DIR}/waypointTargets.cmake)

# waypoint_explore(TARGET [PAGE page.html] [SOURCE_DIRS dir...] [ARGS arg...])
#   PAGE         the page to write; TARGET.html in the current build folder if not given
#   SOURCE_DIRS  more folders whose sources the page may hold, besides the
#                project's source folder, which it always may
#   ARGS         the program's own arguments
# The program needs debug information (-g, as a Debug build has) for the page
# to tie its lines to its statements.
function(waypoint_explore target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PAGE" "SOURCE_DIRS;ARGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "waypoint_explore(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "waypoint_explore(${target}): no target of that name")
  endif()
  if(NOT TARGET waypoint::explore)
    message(FATAL_ERROR "waypoint_explore(${target}): this installation of waypoint has no explorer (it needs Linux)")
  endif()
  set(page ${arg_PAGE})
  if(NOT page)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.html)
  endif()
  set(source_dirs "")
  foreach(folder IN ITEMS ${PROJECT_SOURCE_DIR} ${arg_SOURCE_DIRS})
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND source_dirs --source-dir ${folder})
  endforeach()
  add_custom_target(explore-${target}
    COMMAND waypoint::explore -o ${page} ${source_dirs} -- $<TARGET_FILE:${target}> ${arg_ARGS}
    DEPENDS ${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    USES_TERMINAL
    VERBATIM)
endfunction()
