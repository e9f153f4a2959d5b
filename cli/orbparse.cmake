# orbparse: checks a script against grammar rules, or lists its words.
add_executable(orbparse ${CMAKE_CURRENT_LIST_DIR}/orbparse.cpp)
target_link_libraries(orbparse PRIVATE orb_parser)
target_compile_options(orbparse PRIVATE -Wall -Wextra)
install(TARGETS orbparse RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orbcalc)
