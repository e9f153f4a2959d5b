# orbcalc-cli: calculates expressions from the command line, a file or
# standard input; on a terminal with line editing and a history (libedit).
add_executable(orbcalc-cli ${CMAKE_CURRENT_LIST_DIR}/orbcalc_cli.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/LineEditor.cpp ${CMAKE_CURRENT_LIST_DIR}/LineEditor.h
                           ${CMAKE_CURRENT_LIST_DIR}/Diagnostics.cpp ${CMAKE_CURRENT_LIST_DIR}/Diagnostics.h
                           ${CMAKE_CURRENT_LIST_DIR}/InputText.cpp ${CMAKE_CURRENT_LIST_DIR}/InputText.h)
target_link_libraries(orbcalc-cli PRIVATE orb_calc orb_common orb_config)
target_compile_definitions(orbcalc-cli PRIVATE ORB_VERSION="${PROJECT_VERSION}")
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LIBEDIT QUIET IMPORTED_TARGET GLOBAL libedit)
endif()
if(LIBEDIT_FOUND)
  target_link_libraries(orbcalc-cli PRIVATE PkgConfig::LIBEDIT)
  target_compile_definitions(orbcalc-cli PRIVATE ORB_HAVE_LIBEDIT)
else()
  message(WARNING "libedit not found: orbcalc-cli prompts without line editing or history")
endif()
install(TARGETS orbcalc-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orbcalc)
