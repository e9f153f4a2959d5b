# Run by CTest in script mode: makes the Debian package of this build with
# CPack and checks its metadata and file list; then unpacks it and runs the
# terminal tools from it.
#
# Installing the package on a clean Debian 12 system (a debootstrap chroot)
# needs root and a Debian mirror, which a test run cannot count on; the
# package's contents and dependencies are checked here instead.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/Run.cmake)

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("SKIPPED: dpkg-deb and dpkg-shlibdeps (Debian's dpkg-dev) are needed to make the package")
  return()
endif()
message(STATUS "A clean Debian 12 chroot is not made here (it needs root and a mirror); "
               "checking the package's contents instead")

file(REMOVE_RECURSE ${WORK_DIR})
run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${WORK_DIR}, found: ${debs}")
endif()
get_filename_component(deb_name ${debs} NAME)
if(NOT deb_name MATCHES "^orbcalc_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "unexpected package file name ${deb_name}")
endif()

# Metadata: name, version, section, and run-time dependencies that are
# real Debian packages (all installed here, since the build used them).
run(${DPKG_DEB} -f ${debs} Package Version Section Depends)
set(info "${run_output}")
foreach(field "Package: orbcalc" "Version: ${VERSION}" "Section: math")
  string(FIND "${info}" "${field}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks '${field}':\n${info}")
  endif()
endforeach()
if(NOT info MATCHES "Depends: ([^\n]*)")
  message(FATAL_ERROR "the package has no dependencies:\n${info}")
endif()
string(REPLACE ", " ";" depends "${CMAKE_MATCH_1}")
set(needed libc6 libstdc++6 libedit2)
if(GUI)
  list(APPEND needed libqt6widgets6 libqt6gui6 libqt6core6)
endif()
set(names "")
foreach(dependency IN LISTS depends)
  string(REGEX REPLACE "[ (|].*" "" name "${dependency}")
  list(APPEND names ${name})
  execute_process(COMMAND dpkg-query -W ${name} RESULT_VARIABLE known OUTPUT_QUIET ERROR_QUIET)
  if(NOT known EQUAL 0)
    message(FATAL_ERROR "dependency ${name} is no installed Debian package")
  endif()
endforeach()
foreach(name IN LISTS needed)
  if(NOT name IN_LIST names)
    message(FATAL_ERROR "the package does not depend on ${name}: ${depends}")
  endif()
endforeach()

# The file list.
run(${DPKG_DEB} -c ${debs})
set(listing "${run_output}")
set(expected
  usr/bin/orbcalc-cli
  usr/share/man/man1/orbcalc-cli.1.gz
  usr/share/bash-completion/completions/orbcalc-cli
  usr/lib/liborb_platform.a usr/lib/liborb_text.a usr/lib/liborb_scanner.a
  usr/lib/liborb_parser.a usr/lib/liborb_calc.a usr/lib/liborb_config.a
  usr/include/orbcalc/calc/OrbCalcEx.h usr/include/orbcalc/platform/Variants.h
  usr/lib/cmake/OrbCalc/OrbCalcConfig.cmake usr/lib/cmake/OrbCalc/OrbCalcTargets.cmake)
if(ORBPARSE)
  list(APPEND expected usr/bin/orbparse usr/share/man/man1/orbparse.1.gz
    usr/share/bash-completion/completions/orbparse)
endif()
if(GUI)
  list(APPEND expected usr/bin/orbcalc usr/share/man/man1/orbcalc.1.gz
    usr/share/bash-completion/completions/orbcalc
    usr/share/applications/orbcalc.desktop
    usr/share/icons/hicolor/scalable/apps/orbcalc.svg
    usr/share/icons/hicolor/48x48/apps/orbcalc.png)
endif()
foreach(file IN LISTS expected)
  string(FIND "${listing}" " ./${file}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks /${file}:\n${listing}")
  endif()
endforeach()
# Everything lives under /usr; nothing of the build or the tests comes along.
string(REGEX MATCHALL " \\./[^\n]*" paths "${listing}")
foreach(path IN LISTS paths)
  if(NOT path MATCHES "^ \\./(usr(/.*)?)?$" OR path MATCHES "test|bench|\\.cpp$|CMakeFiles")
    message(FATAL_ERROR "unexpected file in the package:${path}")
  endif()
endforeach()

# The tools work from the unpacked package.
set(root ${WORK_DIR}/root)
run(${DPKG_DEB} -x ${debs} ${root})
run(${root}/usr/bin/orbcalc-cli --no-ini -e 1+2)
if(NOT run_output STREQUAL "3\n")
  message(FATAL_ERROR "orbcalc-cli -e 1+2 printed '${run_output}'")
endif()
if(ORBPARSE)
  run(${root}/usr/bin/orbparse --help)
  if(NOT run_output MATCHES "^Usage: orbparse")
    message(FATAL_ERROR "orbparse --help printed '${run_output}'")
  endif()
endif()
message(STATUS "${deb_name}: metadata, files and tools checked")
