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
  ${LIBDIR}/liborbcalc_platform.a
  ${LIBDIR}/liborbcalc_text.a
  ${LIBDIR}/liborbcalc_scanner.a
  ${LIBDIR}/liborbcalc_parser.a
  ${LIBDIR}/cmake/OrbCalc/OrbCalcConfig.cmake
  ${LIBDIR}/cmake/OrbCalc/OrbCalcConfigVersion.cmake
  ${LIBDIR}/cmake/OrbCalc/OrbCalcTargets.cmake)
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

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/orbcalc_consumer)

set(expected_output "wtWord alpha\nwtSymbol :=\nwtFloat 2.5\nlevel of * 4\n")
if(NOT run_output STREQUAL expected_output)
  message(FATAL_ERROR "consumer printed:\n${run_output}\nexpected:\n${expected_output}")
endif()
message(STATUS "installed package found, linked and run")
