# The Debian packages: `cpack -G DEB` in the build folder writes two, one
# per install component:
#   orbcalc         the programs, their manual pages, desktop entry and icon;
#   liborbcalc-dev  the static libraries, the headers and the CMake package.
# Each carries its copyright (machine-readable) and the changelog under
# /usr/share/doc/<package>/.

set(ORB_MAINTAINER "OrbCalc developers <orbcalc@users.noreply.example.org>")
set(ORB_DEB_PACKAGES orbcalc liborbcalc-dev)
set(ORB_DEB_COMPONENTS orbcalc dev)

# The changelog, compressed as Debian keeps it (-n: repeatable builds).
set(ORB_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${ORB_CHANGELOG_GZ}
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${ORB_CHANGELOG_GZ}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(orb_changelog ALL DEPENDS ${ORB_CHANGELOG_GZ})
  foreach(package component IN ZIP_LISTS ORB_DEB_PACKAGES ORB_DEB_COMPONENTS)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${ORB_CHANGELOG_GZ}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME orbcalc)
set(CPACK_PACKAGE_VENDOR "The OrbCalc developers")
set(CPACK_PACKAGE_CONTACT "${ORB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORB_MAINTAINER}")
# Each package's description is its own (the first line is the synopsis),
# so no package-wide CPACK_PACKAGE_DESCRIPTION_SUMMARY is set.
set(CPACK_PACKAGE_INSTALL_DIRECTORY orbcalc)
set(CPACK_PACKAGING_INSTALL_PREFIX ${ORB_PACKAGE_PREFIX})
# Programs lose their debugging symbols in the package, static libraries
# their debugging sections (see orb_export_library).
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ORB_DEB_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_ORBCALC_PACKAGE_NAME orbcalc)
set(CPACK_DEBIAN_ORBCALC_PACKAGE_SECTION math)
set(CPACK_DEBIAN_ORBCALC_DESCRIPTION
"desktop calculator with user-defined functions
OrbCalc calculates expressions with integers, floating-point numbers,
strings and booleans, and functions of your own written as name=body.
The package holds the Qt window orbcalc, the terminal calculator
orbcalc-cli and the grammar checker orbparse.")
# The programs' run-time dependencies are read off them by dpkg-shlibdeps
# (Qt 6 Widgets, libedit, the C++ run time ...).
set(CPACK_DEBIAN_ORBCALC_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME liborbcalc-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION
"C++ library of the OrbCalc calculator (development files)
Components for reading and evaluating text: a word scanner, a parser with
language tables, infix to prefix conversion, a variant-valued expression
calculator, a rule-driven syntax checker, an INI configuration store, and
over Qt 6 Widgets forms and controls, control connections and a hint bar.
The package holds the static libraries, the headers and the CMake package
OrbCalc (find_package(OrbCalc)).")
# Static libraries give dpkg-shlibdeps nothing to read: the dependency is
# what every consumer builds with, a C++20 standard library. Qt 6 Widgets'
# development files are needed by the visual targets only (ui, connect,
# hintbar), not by the six others, so they are recommended.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libstdc++-12-dev | libstdc++-dev")
if(ORB_GUI)
  set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "qt6-base-dev")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)

set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_GENERATOR DEB)
include(CPack)
