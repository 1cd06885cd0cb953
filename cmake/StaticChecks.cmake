# check-format, format and check-tidy: the static checks CI runs, as targets.
# check-tidy reads this build tree's compile database, so it sees exactly the
# sources and flags this configuration builds.

file(GLOB_RECURSE WAYPOINT_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/myCode/*.cpp ${PROJECT_SOURCE_DIR}/myCode/*.h
  ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
  ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h)

find_program(WAYPOINT_CLANG_FORMAT NAMES clang-format clang-format-14)
find_program(WAYPOINT_RUN_CLANG_TIDY NAMES run-clang-tidy run-clang-tidy-14)

# A target whose tool is missing still exists, and says what is missing.
function(waypoint_check_target name tool)
  if(${tool})
    add_custom_target(${name} ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} USES_TERMINAL VERBATIM)
  else()
    add_custom_target(${name}
      COMMAND ${CMAKE_COMMAND} -E echo "${name}: ${tool} not found: install clang-format and clang-tidy"
      COMMAND ${CMAKE_COMMAND} -E false
      VERBATIM)
  endif()
endfunction()

waypoint_check_target(check-format WAYPOINT_CLANG_FORMAT
  COMMAND ${WAYPOINT_CLANG_FORMAT} --dry-run --Werror ${WAYPOINT_SOURCES})
waypoint_check_target(format WAYPOINT_CLANG_FORMAT
  COMMAND ${WAYPOINT_CLANG_FORMAT} -i ${WAYPOINT_SOURCES})
waypoint_check_target(check-tidy WAYPOINT_RUN_CLANG_TIDY
  COMMAND ${WAYPOINT_RUN_CLANG_TIDY} -quiet -p ${PROJECT_BINARY_DIR})
