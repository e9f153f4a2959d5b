# orbcalc-cli: calculates expressions from the command line, a file or
# standard input.
add_executable(orbcalc-cli ${CMAKE_CURRENT_LIST_DIR}/orbcalc_cli.cpp)
target_link_libraries(orbcalc-cli PRIVATE orb_calc orb_config)
target_compile_options(orbcalc-cli PRIVATE -Wall -Wextra)
install(TARGETS orbcalc-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
