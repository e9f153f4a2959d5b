# Headers are spelled as a consumer of the installed package spells them,
# <orbcalc/<layer>/X.h>, and that is also where they are in the checkout:
# the project's root is the include folder of the build, include/ that of
# an installation. Programs and tests include their own files from the root
# too ("app/Unit1.h", "tests/support/ShowValue.h").

# orb_export_library(<target> <export-name> <export-set> [headers...]):
# makes a layer's library OrbCalc::<export-name>, requires C++20 of whoever
# uses it, and installs it with its headers (under include/orbcalc/<export-name>)
# into the export set, all in the development component.
function(orb_export_library target export_name export_set)
  add_library(OrbCalc::${export_name} ALIAS ${target})
  # Installed among the system's libraries as liborbcalc_<name>.a.
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name} OUTPUT_NAME orbcalc_${export_name})
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${target} EXPORT ${export_set}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orbcalc/${export_name} COMPONENT dev)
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

# orb_add_library(<layer> [VISUAL] [DEPS ...] SOURCES ... HEADERS ...
#                 [INTERNAL headers...]):
# the static library orb_<layer> of the folder orbcalc/<layer>, exported as
# OrbCalc::<layer>. HEADERS are installed; INTERNAL headers are used inside
# the layer only. VISUAL layers need Qt and go to an export set of their
# own, which the package offers only where Qt is found.
function(orb_add_library layer)
  cmake_parse_arguments(ARG "VISUAL" "" "DEPS;SOURCES;HEADERS;INTERNAL" ${ARGN})
  add_library(orb_${layer} STATIC ${ARG_SOURCES} ${ARG_HEADERS} ${ARG_INTERNAL})
  if(ARG_DEPS)
    target_link_libraries(orb_${layer} PUBLIC ${ARG_DEPS})
  endif()
  set(export_set OrbCalcTargets)
  if(ARG_VISUAL)
    set(export_set OrbCalcVisualTargets)
  endif()
  orb_export_library(orb_${layer} ${layer} ${export_set} ${ARG_HEADERS})
endfunction()

# orb_add_test(<name> <sources...> LIBS <libs...> [LABELS <labels...>]
#              [SLOW <cases...>]):
# a GoogleTest executable whose cases are registered with CTest one by one,
# with the LABELS given; the SLOW cases (Suite.Case, over about ten seconds)
# are labelled slow too, so that `ctest -LE 'fuzz|slow|package'` leaves
# them out. Its main (tests/support/TestMain.cpp) gives the process a
# scratch home, the offscreen Qt platform and the C.UTF-8 locale.
function(orb_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;SLOW" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orb_test_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT ARG_SLOW)
    orb_discover_tests(${name} "*" ${name}_cases "${ARG_LABELS}")
    return()
  endif()
  list(JOIN ARG_SLOW ":" slow)
  orb_discover_tests(${name} "-${slow}" ${name}_cases "${ARG_LABELS}")
  orb_discover_tests(${name} "${slow}" ${name}_slow_cases "${ARG_LABELS};slow")
endfunction()

# orb_discover_tests(<target> <filter> <cases> <labels>): registers the
# cases of the GoogleTest filter with CTest (their names in the variable
# <cases>) and labels them once they are known, by a script CTest reads
# after them: gtest_discover_tests cannot carry a list of labels to them.
function(orb_discover_tests target filter cases labels)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}" TEST_LIST ${cases})
  if(labels)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${cases}_labels.cmake)
    file(WRITE ${script} "if(${cases})\n  set_tests_properties(\${${cases}} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# orb_add_script_test(<name> [LABELS <labels...>] COMMAND <command...>):
# a test that runs a command (a script, a program) in a scratch home of its
# own (tests/support/scratch-home.sh), never among the user's files.
function(orb_add_script_test name)
  cmake_parse_arguments(ARG "" "" "LABELS;COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/scratch-home.sh ${ARG_COMMAND})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
