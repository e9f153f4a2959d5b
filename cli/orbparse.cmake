# orbparse: checks a script against grammar rules, or lists its words.
add_executable(orbparse ${CMAKE_CURRENT_LIST_DIR}/orbparse.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/Diagnostics.cpp ${CMAKE_CURRENT_LIST_DIR}/Diagnostics.h
                        ${CMAKE_CURRENT_LIST_DIR}/InputText.cpp ${CMAKE_CURRENT_LIST_DIR}/InputText.h)
target_link_libraries(orbparse PRIVATE orb_parser orb_common)
target_compile_definitions(orbparse PRIVATE ORB_VERSION="${PROJECT_VERSION}")
install(TARGETS orbparse RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orbcalc)
