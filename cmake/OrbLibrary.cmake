# orb_add_library(<folder> [DEPS ...] [EXCLUDE files...] [NOEXPORT]): one static
# library per layer folder, built from every .cpp of the folder (but the
# excluded ones), with the source root as include root.
set(ORB_EXPORTED_LIBS "" CACHE INTERNAL "")

function(orb_add_library folder)
  cmake_parse_arguments(ARG "NOEXPORT" "" "DEPS;EXCLUDE" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    list(REMOVE_ITEM headers ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT sources)
    return()  # the layer has no code yet
  endif()
  add_library(orb_${name} STATIC ${sources} ${headers})
  add_library(OrbCalc::${name} ALIAS orb_${name})
  set_target_properties(orb_${name} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(orb_${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orbcalc>)
  target_compile_options(orb_${name} PRIVATE -Wall -Wextra)
  if(ARG_DEPS)
    target_link_libraries(orb_${name} PUBLIC ${ARG_DEPS})
  endif()
  if(NOT ARG_NOEXPORT)
    install(TARGETS orb_${name} EXPORT OrbCalcTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orbcalc/${folder})
  endif()
endfunction()

# orb_add_test(<name> <sources...> LIBS <libs...>): a GoogleTest executable
# whose cases are registered with CTest one by one.
function(orb_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
