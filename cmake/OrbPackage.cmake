# What the installation holds beyond the libraries and programs - the desktop
# entry, the icon and the manual pages - and the Debian package made of it
# all: `cpack -G DEB` in the build folder writes orbcalc_<version>_<arch>.deb.
add_subdirectory(${PROJECT_SOURCE_DIR}/data ${PROJECT_BINARY_DIR}/data)
add_subdirectory(${PROJECT_SOURCE_DIR}/man ${PROJECT_BINARY_DIR}/man)

set(CPACK_PACKAGE_NAME orbcalc)
set(CPACK_PACKAGE_VENDOR "The OrbCalc developers")
set(CPACK_PACKAGE_CONTACT "OrbCalc developers <orbcalc@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop calculator with user-defined functions, and its C++ library")
set(CPACK_PACKAGE_DESCRIPTION
"OrbCalc calculates expressions with integers, floating-point numbers,
strings and booleans, and functions of your own written as name=body.
The package holds the Qt window orbcalc, the terminal calculator
orbcalc-cli, the grammar checker orbparse, and the static C++ libraries
with their headers and CMake package (find_package(OrbCalc)).")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orbcalc)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Programs lose their debugging symbols in the package; static libraries
# are installed as they are.
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies are read off the programs by dpkg-shlibdeps
# (Qt 6 Widgets, libedit, the C++ run time ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_GENERATOR DEB)
include(CPack)
