# Run by CTest in script mode: makes the Debian packages of this build with
# CPack (one run, exactly two packages: orbcalc and liborbcalc-dev) and
# checks their metadata and file lists, the copyright and changelog of
# each, the stripped programs, and lintian's verdict; then unpacks the
# programs and runs the terminal tools from them.
#
# Installing the packages on a clean Debian 12 system (a debootstrap chroot)
# needs root and a Debian mirror, which a test run cannot count on; the
# packages' contents and dependencies are checked here instead.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/Run.cmake)

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("SKIPPED: dpkg-deb and dpkg-shlibdeps (Debian's dpkg-dev) are needed to make the packages")
  return()
endif()
message(STATUS "A clean Debian 12 chroot is not made here (it needs root and a mirror); "
               "checking the packages' contents instead")

file(REMOVE_RECURSE ${WORK_DIR})
run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
file(GLOB debs RELATIVE ${WORK_DIR} ${WORK_DIR}/*.deb)
list(SORT debs)
if(NOT debs MATCHES "^liborbcalc-dev_${VERSION}_([a-z0-9]+)\\.deb;orbcalc_${VERSION}_([a-z0-9]+)\\.deb$")
  message(FATAL_ERROR "expected the packages liborbcalc-dev and orbcalc, found: ${debs}")
endif()
set(programs ${WORK_DIR}/orbcalc_${VERSION}_${CMAKE_MATCH_2}.deb)
set(dev ${WORK_DIR}/liborbcalc-dev_${VERSION}_${CMAKE_MATCH_1}.deb)

# expect_lines(<deb> <text> <prefix> <items...>): text has a line ending
# in <prefix><item> for each item.
function(expect_lines deb text prefix)
  foreach(item IN LISTS ARGN)
    string(FIND "${text}" "${prefix}${item}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${deb} lacks '${item}':\n${text}")
    endif()
  endforeach()
endfunction()

# check_fields(<deb> <field lines...>): the control file has these lines.
function(check_fields deb)
  run(${DPKG_DEB} -f ${deb})
  expect_lines(${deb} "${run_output}" "" ${ARGN})
  if(NOT run_output MATCHES "\nMaintainer: OrbCalc developers <[a-z0-9.+-]+@[a-z0-9-]+(\\.[a-z0-9-]+)+>\n"
     OR run_output MATCHES "localhost")
    message(FATAL_ERROR "${deb} has no well-formed maintainer address:\n${run_output}")
  endif()
  set(info "${run_output}" PARENT_SCOPE)
endfunction()

# relates_to(<field> <info> <names...>): the field (Depends, Recommends)
# names these packages, and each package it names is a Debian package.
function(relates_to field info)
  if(NOT info MATCHES "\n${field}: ([^\n]*)")
    message(FATAL_ERROR "no ${field} field:\n${info}")
  endif()
  string(REPLACE ", " ";" depends "${CMAKE_MATCH_1}")
  set(names "")
  foreach(dependency IN LISTS depends)
    string(REGEX REPLACE "[ (|].*" "" name "${dependency}")
    list(APPEND names ${name})
    execute_process(COMMAND dpkg-query -W ${name} RESULT_VARIABLE known OUTPUT_QUIET ERROR_QUIET)
    if(NOT known EQUAL 0)
      message(FATAL_ERROR "dependency ${name} is no installed Debian package")
    endif()
  endforeach()
  foreach(name IN LISTS ARGN)
    if(NOT name IN_LIST names)
      message(FATAL_ERROR "${field} names no ${name}: ${depends}")
    endif()
  endforeach()
endfunction()

# has_files(<deb> <paths...>): the package holds these files and nothing
# outside /usr, of the build or of the tests. Leaves the listing in listing.
function(has_files deb)
  run(${DPKG_DEB} -c ${deb})
  expect_lines(${deb} "${run_output}" " ./" ${ARGN})
  string(REGEX MATCHALL " \\./[^\n]*" paths "${run_output}")
  foreach(path IN LISTS paths)
    if(NOT path MATCHES "^ \\./(usr(/.*)?)?$" OR path MATCHES "test|bench|\\.cpp$|CMakeFiles")
      message(FATAL_ERROR "unexpected file in ${deb}:${path}")
    endif()
  endforeach()
  set(listing "${run_output}" PARENT_SCOPE)
endfunction()

# The programs: dependencies read off them, which are real Debian packages
# (all installed here, since the build used them).
check_fields(${programs} "Package: orbcalc" "Version: ${VERSION}" "Section: math")
set(needed libc6 libstdc++6 libedit2)
if(GUI)
  list(APPEND needed libqt6widgets6 libqt6gui6 libqt6core6)
endif()
relates_to(Depends "${info}" ${needed})
set(expected usr/bin/orbcalc-cli usr/share/man/man1/orbcalc-cli.1.gz
  usr/share/bash-completion/completions/orbcalc-cli
  usr/share/doc/orbcalc/copyright usr/share/doc/orbcalc/changelog.gz)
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
has_files(${programs} ${expected})
if(listing MATCHES "/include/|\\.a\n|/cmake/")
  message(FATAL_ERROR "development files in the programs' package:\n${listing}")
endif()

# The development files: dependencies written by hand. Qt's development
# files are only recommended: the six targets without Qt build without them.
check_fields(${dev} "Package: liborbcalc-dev" "Version: ${VERSION}" "Section: libdevel")
relates_to(Depends "${info}" libstdc++-12-dev)
if(info MATCHES "\nDepends: [^\n]*qt6")
  message(FATAL_ERROR "liborbcalc-dev depends on Qt:\n${info}")
endif()
if(GUI)
  relates_to(Recommends "${info}" qt6-base-dev)
endif()
run(dpkg-architecture -qDEB_HOST_MULTIARCH)
string(STRIP "${run_output}" multiarch)
set(libdir usr/lib/${multiarch})
set(expected
  ${libdir}/liborbcalc_platform.a ${libdir}/liborbcalc_text.a ${libdir}/liborbcalc_scanner.a
  ${libdir}/liborbcalc_parser.a ${libdir}/liborbcalc_calc.a ${libdir}/liborbcalc_config.a
  usr/include/orbcalc/calc/OrbCalcEx.h usr/include/orbcalc/platform/Variants.h
  ${libdir}/cmake/OrbCalc/OrbCalcConfig.cmake ${libdir}/cmake/OrbCalc/OrbCalcTargets.cmake
  usr/share/doc/liborbcalc-dev/copyright usr/share/doc/liborbcalc-dev/changelog.gz)
if(GUI)
  list(APPEND expected ${libdir}/liborbcalc_ui.a ${libdir}/liborbcalc_hintbar.a
    ${libdir}/liborbcalc_connect.a usr/include/orbcalc/connect/OrbCfgCn.h
    ${libdir}/cmake/OrbCalc/OrbCalcVisualTargets.cmake)
endif()
has_files(${dev} ${expected})
if(listing MATCHES "/bin/|/man/")
  message(FATAL_ERROR "programs in the development package:\n${listing}")
endif()

# Each package's copyright is machine-readable, and its changelog's latest
# entry is this version.
set(deb_files ${programs} ${dev})
set(deb_names orbcalc liborbcalc-dev)
foreach(deb package IN ZIP_LISTS deb_files deb_names)
  set(root ${WORK_DIR}/root-${package})
  run(${DPKG_DEB} -x ${deb} ${root})
  set(doc ${root}/usr/share/doc/${package})
  file(READ ${doc}/copyright copyright)
  if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     OR NOT copyright MATCHES "\nFiles: \\*\nCopyright: [^\n]+\nLicense: [^\n]+\n")
    message(FATAL_ERROR "${package}'s copyright is not in the machine-readable format:\n${copyright}")
  endif()
  run(gzip -dc ${doc}/changelog.gz)
  if(NOT run_output MATCHES "^orbcalc \\(${VERSION}\\) ")
    message(FATAL_ERROR "${package}'s changelog does not begin with version ${VERSION}:\n${run_output}")
  endif()
endforeach()

# The programs are stripped: no symbol table, no debugging sections.
file(GLOB binaries ${WORK_DIR}/root-orbcalc/usr/bin/*)
foreach(binary IN LISTS binaries)
  run(readelf -S ${binary})
  if(run_output MATCHES "\\.symtab|\\.debug_")
    message(FATAL_ERROR "${binary} is not stripped")
  endif()
endforeach()

# Lintian, Debian's package checker, finds no error and no warning.
find_program(LINTIAN lintian)
if(LINTIAN)
  run(${LINTIAN} --fail-on error,warning ${programs} ${dev})
  if(run_output MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian:\n${run_output}")
  endif()
else()
  message(STATUS "lintian is not installed: the packages are not checked by it")
endif()

# The tools work from the unpacked package.
set(root ${WORK_DIR}/root-orbcalc)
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
message(STATUS "${debs}: metadata, files, documents and tools checked")
