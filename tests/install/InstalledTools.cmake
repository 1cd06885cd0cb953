# The tools as a learner gets them: installed from this build tree into a
# fresh prefix outside it (with a space in its path), and packaged for
# Debian; then run on a program of one's own that lies outside the tree,
# through the installed CMake package as a project of one's own uses it.
#
#   cmake -DBUILD_DIR=... -DCONSUMER=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DCXX_COMPILER=... -DEXPLORER=ON|OFF [-DPYTHON=python3 -DPAGE_BLOCK=page_block.py]
#         -P InstalledTools.cmake
#
# The explorer's part needs gdb: without it that part is skipped, saying so,
# but under CI (CI=true) that is a failure.

cmake_minimum_required(VERSION 3.25)

# Runs a command and checks its exit status; its output goes into
# <prefix>_OUT and <prefix>_ERR.
function(run prefix status)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result STREQUAL "${status}")
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "'${command}' ended with ${result}, not ${status}.\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(${prefix}_OUT "${out}" PARENT_SCOPE)
  set(${prefix}_ERR "${err}" PARENT_SCOPE)
endfunction()

function(expect_in text wanted what)
  string(FIND "${text}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what} does not hold '${wanted}':\n${text}")
  endif()
endfunction()

function(expect_file path)
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "missing: ${path}")
  endif()
endfunction()

find_program(gdb NAMES gdb NO_CACHE)
if(DEFINED ENV{WAYPOINT_GDB} AND NOT "$ENV{WAYPOINT_GDB}" STREQUAL "")
  set(gdb "$ENV{WAYPOINT_GDB}")
endif()
set(explore_skipped "")
if(EXPLORER AND NOT gdb)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "gdb is missing, which the installed explorer needs (Debian: gdb)")
  endif()
  set(explore_skipped "gdb is missing (Debian: gdb)")
endif()

set(temporary "$ENV{TMPDIR}")
if(NOT temporary)
  set(temporary /tmp)
endif()
string(RANDOM LENGTH 12 token)
set(work "${temporary}/waypoint-installed-${token}")
set(prefix "${work}/a prefix")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

# Installed into the prefix: the tools, their man pages and the package.
run(install 0 ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
set(bin "${prefix}/bin")
expect_file("${bin}/waypoint-lifelines")
expect_file("${prefix}/share/man/man1/waypoint-lifelines.1.gz")
if(EXPLORER)
  expect_file("${bin}/waypoint-explore")
  file(GLOB_RECURSE runtime "${prefix}/*/waypoint/waypoint-explore-exec" "${prefix}/*/waypoint/libwaypoint_marks.so")
  list(LENGTH runtime runtime_files)
  if(NOT runtime_files EQUAL 2)
    message(FATAL_ERROR "the explorer's run-time files are not installed in one waypoint folder: ${runtime}")
  endif()
  expect_file("${prefix}/share/man/man1/waypoint-explore.1.gz")
endif()

# The man pages are roff that man reads, with the options of --help.
foreach(tool waypoint-lifelines waypoint-explore)
  set(page "${prefix}/share/man/man1/${tool}.1.gz")
  if(NOT EXISTS "${page}")
    continue()
  endif()
  run(roff 0 gzip -dc "${page}")
  expect_in("${roff_OUT}" ".SH SYNOPSIS" "${tool}(1)")
  expect_in("${roff_OUT}" ".SH EXIT STATUS" "${tool}(1)")
  expect_in("${roff_OUT}" ".TP\n\\fB\\-h, \\-\\-help\\fR\n" "${tool}(1)")
  find_program(man NAMES man NO_CACHE)
  if(man)
    set(ENV{MANWIDTH} 80)
    run(man 0 ${man} -l "${page}")
    string(TOUPPER "${tool}(1)" title)
    expect_in("${man_OUT}" "${title}" "man's ${tool}(1)")
    expect_in("${man_OUT}" "       -h, --help\n" "man's ${tool}(1)")
  endif()
endforeach()

# The learner's program, built outside the tree: its own project finds the
# installed package.
file(COPY "${CONSUMER}/" DESTINATION "${work}/hello")
set(hello_build "${work}/hello-build")
run(configure 0 ${CMAKE_COMMAND} -S "${work}/hello" -B "${hello_build}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_PREFIX_PATH=${prefix}")
run(build 0 ${CMAKE_COMMAND} --build "${hello_build}" --target hello)
run(hello 0 "${hello_build}/hello")
file(WRITE "${work}/trace.txt" "${hello_OUT}")

# The installed lifelines draws its trace and compares it.
run(draw 0 "${bin}/waypoint-lifelines" "${work}/trace.txt" -o "${work}/hello.svg")
expect_in("${draw_ERR}" "2 objects, 0 never destroyed" "waypoint-lifelines's summary")
file(READ "${work}/hello.svg" picture)
expect_in("${picture}" "<svg" "the picture")
expect_in("${picture}" "Home" "the picture")
run(compare 0 "${bin}/waypoint-lifelines" --compare "${work}/trace.txt" "${work}/trace.txt")
expect_in("${compare_OUT}" "The runs agree" "--compare's report")

# The installed explorer ties each line to its statements (so it found the
# library it preloads, under a path with a space), and the package's target
# writes the page, holding the project's own source.
if(EXPLORER AND NOT explore_skipped)
  run(text 0 "${bin}/waypoint-explore" --text "${hello_build}/hello")
  expect_in("${text_OUT}" "at main.cpp:42 in main(): " "the explorer's lines")
  expect_in("${text_OUT}" "at main.cpp:36 in byValue(Point): " "the explorer's lines")
  run(explore 0 ${CMAKE_COMMAND} --build "${hello_build}" --target explore-hello)
  expect_file("${hello_build}/hello.html")
  # The page's data is deflated in it: Python's base64, zlib and JSON read it back.
  if(PYTHON)
    run(data 0 "${PYTHON}" "${PAGE_BLOCK}" "${hello_build}/hello.html")
    expect_in("${data_OUT}" "hello from outside the tree" "the page's data")
    expect_in("${data_OUT}" "Home" "the page's data")
  else()
    message(STATUS "no python3: the page's data is not read back")
  endif()
endif()

# The Debian package holds the same files under /usr, and its explorer
# finds its library there too.
find_program(dpkg_deb NAMES dpkg-deb NO_CACHE)
if(dpkg_deb)
  run(cpack 0 cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${work}/package")
  file(GLOB deb "${work}/package/*.deb")
  list(LENGTH deb debs)
  if(NOT debs EQUAL 1)
    message(FATAL_ERROR "cpack made ${debs} packages, not one: ${deb}\n${cpack_OUT}")
  endif()
  run(contents 0 ${dpkg_deb} --contents "${deb}")
  foreach(file usr/bin/waypoint-lifelines usr/share/man/man1/waypoint-lifelines.1.gz
               usr/lib/cmake/waypoint/waypointConfig.cmake)
    expect_in("${contents_OUT}" "./${file}\n" "the package")
  endforeach()
  run(package 0 ${dpkg_deb} --field "${deb}" Package)
  expect_in("${package_OUT}" "waypoint" "the package's name")
  run(unpack 0 ${dpkg_deb} --extract "${deb}" "${work}/root")
  run(help 0 "${work}/root/usr/bin/waypoint-lifelines" --help)
  if(EXPLORER)
    expect_in("${contents_OUT}" "./usr/bin/waypoint-explore\n" "the package")
    expect_in("${contents_OUT}" "./usr/share/man/man1/waypoint-explore.1.gz\n" "the package")
    expect_in("${contents_OUT}" "/waypoint/libwaypoint_marks.so\n" "the package")
    expect_in("${contents_OUT}" "/waypoint/waypoint-explore-exec\n" "the package")
    if(NOT explore_skipped)
      run(text 0 "${work}/root/usr/bin/waypoint-explore" --text "${hello_build}/hello")
      expect_in("${text_OUT}" "at main.cpp:42 in main(): " "the packaged explorer's lines")
    endif()
  endif()
endif()

file(REMOVE_RECURSE "${work}")
if(explore_skipped)
  message("InstalledTools skipped: the installed explorer was not run: ${explore_skipped}")
elseif(NOT dpkg_deb)
  message("InstalledTools skipped: the Debian package was not made: dpkg-deb is missing")
endif()
