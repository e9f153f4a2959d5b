# Headers are spelled as a consumer of the installed package spells them,
# orbcalc/<layer>/X.h. Inside the build that spelling is mapped onto the
# source folders: ORB_INCLUDE_ROOT holds a folder "orbcalc" whose entries
# are links to the layer folders of the source tree.
set(ORB_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/orb_include)
file(MAKE_DIRECTORY ${ORB_INCLUDE_ROOT}/orbcalc)
foreach(layer platform text scanner parser calc config hintbar app cli)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${layer})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${ORB_INCLUDE_ROOT}/orbcalc/${layer} SYMBOLIC)
  endif()
endforeach()

# orb_export_library(<target> <export-name> <folder> <export-set> [headers...]):
# makes a layer's library OrbCalc::<export-name>, requires C++20 of whoever
# uses it, and installs it with its headers (under include/orbcalc/<folder>)
# into the export set, all in the development component. Installed, the
# only include folder it adds is include/: consumers and the headers
# themselves write <orbcalc/<layer>/X.h>.
function(orb_export_library target export_name folder export_set)
  add_library(OrbCalc::${export_name} ALIAS ${target})
  # Installed among the system's libraries as liborbcalc_<name>.a.
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name} OUTPUT_NAME orbcalc_${export_name})
  target_compile_features(${target} PUBLIC cxx_std_20)
  # The source root keeps the older spelling <layer>/X.h working in the tree.
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${ORB_INCLUDE_ROOT}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${target} EXPORT ${export_set}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orbcalc/${folder} COMPONENT dev)
  # A stripped installation (cmake --install --strip, and the packages)
  # takes the debugging sections out of the library, as Debian does; its
  # symbols stay, since programs link against them.
  if(CMAKE_STRIP)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${target}>\")
    endif()" COMPONENT dev)
  endif()
endfunction()

# orb_add_library(<folder> [VISUAL] [NAME export-name] [DEPS ...]
#                 [EXCLUDE files...] [INTERNAL headers...]):
# one static library orb_<folder> per layer folder, built from every .cpp of
# the folder but the excluded ones, exported as OrbCalc::<export-name>
# (default: the folder with "_" for "/"). VISUAL layers need Qt and go to
# an export set of their own, which the package offers only where Qt is
# found. INTERNAL headers are used inside the layer and not installed.
function(orb_add_library folder)
  cmake_parse_arguments(ARG "VISUAL" "NAME" "DEPS;EXCLUDE;INTERNAL" ${ARGN})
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
  target_compile_options(orb_${name} PRIVATE -Wall -Wextra)
  if(ARG_DEPS)
    target_link_libraries(orb_${name} PUBLIC ${ARG_DEPS})
  endif()
  set(installed ${headers})
  foreach(file IN LISTS ARG_INTERNAL)
    list(REMOVE_ITEM installed ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT ARG_NAME)
    set(ARG_NAME ${name})
  endif()
  set(export_set OrbCalcTargets)
  if(ARG_VISUAL)
    set(export_set OrbCalcVisualTargets)
  endif()
  orb_export_library(orb_${name} ${ARG_NAME} ${folder} ${export_set} ${installed})
endfunction()

# orb_add_test(<name> <sources...> LIBS <libs...>): a GoogleTest executable
# whose cases are registered with CTest one by one.
function(orb_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${ORB_INCLUDE_ROOT})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
