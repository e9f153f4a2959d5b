# Run by CTest in script mode; see CMakeLists.txt beside this file.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/Run.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Headers under include/orbcalc/<folder>/, static libraries under the
# library folder (Debian's multiarch folder), the package under
# <libdir>/cmake/OrbCalc.
if(EXISTS /etc/debian_version AND NOT LIBDIR MATCHES "^lib/[a-z0-9_]+-linux-gnu[a-z0-9_]*$")
  message(FATAL_ERROR "libraries go to '${LIBDIR}', expected the multiarch folder lib/<triplet>")
endif()
set(expected
  ${INCLUDEDIR}/orbcalc/platform/Classes.h
  ${INCLUDEDIR}/orbcalc/platform/SysUtils.h
  ${INCLUDEDIR}/orbcalc/platform/CodePage.h
  ${INCLUDEDIR}/orbcalc/text/OrbTools.h
  ${INCLUDEDIR}/orbcalc/text/OrbCmStList.h
  ${INCLUDEDIR}/orbcalc/scanner/OrbSmpPrs.h
  ${INCLUDEDIR}/orbcalc/parser/OrbParse.h
  ${INCLUDEDIR}/orbcalc/parser/OrbParseDM.h
  ${INCLUDEDIR}/orbcalc/calc/OrbCalcEx.h
  ${INCLUDEDIR}/orbcalc/config/OrbCfgSt.h
  ${LIBDIR}/liborbcalc_platform.a
  ${LIBDIR}/liborbcalc_text.a
  ${LIBDIR}/liborbcalc_scanner.a
  ${LIBDIR}/liborbcalc_parser.a
  ${LIBDIR}/liborbcalc_calc.a
  ${LIBDIR}/liborbcalc_config.a
  ${LIBDIR}/cmake/OrbCalc/OrbCalcConfig.cmake
  ${LIBDIR}/cmake/OrbCalc/OrbCalcConfigVersion.cmake
  ${LIBDIR}/cmake/OrbCalc/OrbCalcTargets.cmake)
if(GUI)
  list(APPEND expected
    ${INCLUDEDIR}/orbcalc/ui/Forms.h
    ${INCLUDEDIR}/orbcalc/ui/StdCtrls.h
    ${INCLUDEDIR}/orbcalc/hintbar/OrbHBar.h
    ${INCLUDEDIR}/orbcalc/connect/OrbCfgCn.h
    ${LIBDIR}/liborbcalc_ui.a
    ${LIBDIR}/liborbcalc_hintbar.a
    ${LIBDIR}/liborbcalc_connect.a
    ${LIBDIR}/cmake/OrbCalc/OrbCalcVisualTargets.cmake)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# No source or build files leak into the include folder.
file(GLOB_RECURSE stray ${prefix}/${INCLUDEDIR}/orbcalc/*.cpp ${prefix}/${INCLUDEDIR}/orbcalc/*.txt)
if(stray)
  message(FATAL_ERROR "unexpected files installed: ${stray}")
endif()

# configure_and_build(<source> <build> [cmake options...])
function(configure_and_build source build)
  run(${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}" ${ARGN})
  run(${CMAKE_COMMAND} --build ${build})
endfunction()

# A consumer that asks for no C++ standard, built here and on a machine
# without Qt as far as the package can tell.
set(expected_output "wtWord alpha\nwtSymbol :=\nwtFloat 2.5\nlevel of * 4\n1+2*3 = 7\n")
foreach(qt with without)
  set(options "")
  if(qt STREQUAL "without")
    set(options -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE)
  endif()
  configure_and_build(${CONSUMER_DIR} ${WORK_DIR}/consumer-${qt}-qt ${options})
  run(${WORK_DIR}/consumer-${qt}-qt/orbcalc_consumer)
  if(NOT run_output STREQUAL expected_output)
    message(FATAL_ERROR "consumer (${qt} Qt) printed:\n${run_output}\nexpected:\n${expected_output}")
  endif()
endforeach()

# Every installed header compiles on its own.
configure_and_build(${HEADERS_DIR} ${WORK_DIR}/headers)
message(STATUS "installed package found, linked and run; every header compiles on its own")
