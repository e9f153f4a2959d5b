# Run by CTest in script mode: the library example that the README quotes
# is the one in docs/example/, word for word, and it builds against an
# installed OrbCalc and prints what the README says.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/Run.cmake)

# The fenced block right after the marker <!-- docs/example/NAME --> must
# equal the file.
file(READ ${SOURCE_DIR}/README.md readme)
foreach(name main.cpp CMakeLists.txt)
  string(FIND "${readme}" "<!-- docs/example/${name} -->\n```" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md does not quote docs/example/${name}")
  endif()
  string(SUBSTRING "${readme}" ${at} -1 rest)
  string(FIND "${rest}" "\n" line_end)
  math(EXPR line_end "${line_end} + 1")
  string(SUBSTRING "${rest}" ${line_end} -1 rest)      # past the marker
  string(FIND "${rest}" "\n" line_end)
  math(EXPR line_end "${line_end} + 1")
  string(SUBSTRING "${rest}" ${line_end} -1 rest)      # past the opening fence
  string(FIND "${rest}" "```" fence_end)
  string(SUBSTRING "${rest}" 0 ${fence_end} quoted)
  file(READ ${SOURCE_DIR}/docs/example/${name} original)
  if(NOT quoted STREQUAL original)
    message(FATAL_ERROR "README.md's copy of docs/example/${name} differs from the file:\n${quoted}")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/docs/example -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/example)
if(NOT run_output STREQUAL "51\n")
  message(FATAL_ERROR "the example printed '${run_output}', the README says 51")
endif()
string(FIND "${readme}" "example-build/example\n51\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show the example's output 51")
endif()
