# The CMake package: find_package(OrbCalc) gives OrbCalc::<layer> targets.
# The non-visual layers are in OrbCalcTargets; the visual ones (ui, hintbar,
# connect), which need Qt 6 Widgets, in OrbCalcVisualTargets, which the
# package's configuration file loads only where Qt is found.
include(CMakePackageConfigHelpers)
set(ORB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrbCalc)
install(EXPORT OrbCalcTargets NAMESPACE OrbCalc:: DESTINATION ${ORB_CMAKE_DIR} COMPONENT dev)
if(ORB_GUI)
  install(EXPORT OrbCalcVisualTargets NAMESPACE OrbCalc:: DESTINATION ${ORB_CMAKE_DIR} COMPONENT dev)
endif()
configure_package_config_file(cmake/OrbCalcConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OrbCalcConfig.cmake INSTALL_DESTINATION ${ORB_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OrbCalcConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrbCalcConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/OrbCalcConfigVersion.cmake
        DESTINATION ${ORB_CMAKE_DIR} COMPONENT dev)
