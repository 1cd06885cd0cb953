# What `cmake --install` puts under a prefix, and `cpack -G DEB` into a Debian
# package: the tools, what the explorer needs beside it at run time, their man
# pages, made from the reference pages in docs/, and a CMake package with
# which a project of one's own writes find_package(waypoint) and
# waypoint_explore(my_target). The folders are GNUInstallDirs' (included in
# the top CMakeLists.txt, since the explorer is built knowing where its
# run-time files go); the demo and the tests are not installed.

include(CMakePackageConfigHelpers)

# The man pages, written when the tools are built.
set(man_pages "")
foreach(tool waypoint-lifelines waypoint-explore)
  if(NOT TARGET ${tool})
    continue()
  endif()
  set(reference ${PROJECT_SOURCE_DIR}/docs/${tool}.md)
  set(page ${PROJECT_BINARY_DIR}/man/${tool}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DINPUT=${reference} -DOUTPUT=${page} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${reference} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Writing the man page ${tool}(1)"
    VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS waypoint-lifelines EXPORT waypointTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set_target_properties(waypoint-lifelines PROPERTIES EXPORT_NAME lifelines)
if(TARGET waypoint-explore)
  install(TARGETS waypoint-explore EXPORT waypointTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_target_properties(waypoint-explore PROPERTIES EXPORT_NAME explore)
  install(TARGETS waypoint_marks LIBRARY DESTINATION ${WAYPOINT_INSTALL_RUNTIME_DIR})
  install(TARGETS waypoint-explore-exec RUNTIME DESTINATION ${WAYPOINT_INSTALL_RUNTIME_DIR})
endif()

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/waypoint)
install(EXPORT waypointTargets NAMESPACE waypoint:: DESTINATION ${package_folder})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/waypointConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/waypointConfig.cmake ${PROJECT_BINARY_DIR}/waypointConfigVersion.cmake
        DESTINATION ${package_folder})

# The Debian package. Its dependencies on shared libraries are read from the
# binaries by dpkg-shlibdeps (Debian: dpkg-dev), where it is installed.
set(CPACK_PACKAGE_NAME waypoint)
set(CPACK_PACKAGE_VENDOR waypoint)
set(CPACK_PACKAGE_CONTACT "waypoint <waypoint@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tools that show what C++ does with objects: lifelines and an explorer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "waypoint-lifelines draws a waypoint trace as the lifelines of its objects and compares two runs; "
  "waypoint-explore runs a program under gdb and writes a page that ties each line it writes to the "
  "statements that wrote it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gdb, python3-pyelftools")
set(CPACK_STRIP_FILES ON)
find_program(WAYPOINT_DPKG_SHLIBDEPS dpkg-shlibdeps DOC "dpkg-shlibdeps, which names the Debian package's dependencies")
if(WAYPOINT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, zlib1g")
endif()
include(CPack)
