# Run by CTest in script mode: the library examples that the README quotes
# are the ones in docs/example/ (non-visual) and docs/example-visual/ (a
# form over Qt), word for word, and they build against an installed OrbCalc
# and print what the README says.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../support/Run.cmake)

# The fenced block right after the marker <!-- docs/EXAMPLE/NAME --> must
# equal the file.
file(READ ${SOURCE_DIR}/README.md readme)
set(examples example)
if(GUI)
  list(APPEND examples example-visual)
endif()
foreach(example IN LISTS examples)
  foreach(name main.cpp CMakeLists.txt)
    string(FIND "${readme}" "<!-- docs/${example}/${name} -->\n```" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "README.md does not quote docs/${example}/${name}")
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
    file(READ ${SOURCE_DIR}/docs/${example}/${name} original)
    if(NOT quoted STREQUAL original)
      message(FATAL_ERROR "README.md's copy of docs/${example}/${name} differs from the file:\n${quoted}")
    endif()
  endforeach()
endforeach()

# expect_output(<what> <output> <expected>): the program printed what the
# README shows.
function(expect_output what output expected)
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "${what} printed '${output}', expected '${expected}'")
  endif()
  string(FIND "${readme}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md does not show the output of ${what}:\n${expected}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(example IN LISTS examples)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/docs/${example} -B ${WORK_DIR}/${example} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/${example})
endforeach()

run(${WORK_DIR}/example/example)
expect_output("the example" "${run_output}" "51\n")
string(FIND "${readme}" "example-build/example\n51\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show the example's output 51")
endif()

if(GUI)
  # Two runs: the first saves the box switched on, the second loads it.
  set(ENV{QT_QPA_PLATFORM} offscreen)
  set(ini ${WORK_DIR}/options.ini)
  foreach(before after IN ZIP_LISTS "off;on" "1;0")
    run(${WORK_DIR}/example-visual/options ${ini})
    expect_output("options (run with Sound ${before})" "${run_output}"
                  "Sound was ${before}\nHint bar: Beeps when a calculation ends\n")
    file(READ ${ini} stored)
    if(NOT stored MATCHES "\\[Options\\]\r?\nSound=${after}\r?\n")
      message(FATAL_ERROR "after a run with Sound ${before} the INI file holds:\n${stored}")
    endif()
  endforeach()
endif()
