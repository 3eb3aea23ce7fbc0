# Configures the test seams with the options scripts/run.sh passes to cmake and fails when any seam is
# on there, when a build with tests lacks one (a seam that never turns on would leave the program tests
# without their cartridge), or when scripts/test.sh does not build run.sh's configuration. Given the
# files of a built program (PROGRAM: the program and the project's libraries it loads), it also reads
# them for the cartridge microcode's name, which only a renderer that recognises that microcode holds:
# SEAMS=ON (a build with tests) must find it, SEAMS=OFF (the program scripts/run.sh builds) must not.
# Usage: cmake -DSOURCE_DIR=<repository> [-DPROGRAM=<file>[;<file>...] -DSEAMS=ON|OFF]
#              -P check_test_seams.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${SOURCE_DIR}/scripts/run.sh configure_lines REGEX "^cmake -S ")
list(LENGTH configure_lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "scripts/run.sh should configure once, found ${count} cmake -S lines")
endif()
# CI builds the program run.sh starts: scripts/test.sh configures with run.sh's own line.
file(STRINGS ${SOURCE_DIR}/scripts/test.sh ci_lines REGEX "^cmake -S ")
if(NOT configure_lines IN_LIST ci_lines)
  message(FATAL_ERROR "scripts/test.sh does not build scripts/run.sh's configuration (${configure_lines})")
endif()
# The project's options at their defaults, then run.sh's -D settings over them.
set(HM_BUILD_TESTS ON)
string(REGEX MATCHALL "-D[A-Za-z0-9_]+=[^ ]*" settings "${configure_lines}")
foreach(setting IN LISTS settings)
  string(REGEX REPLACE "^-D([A-Za-z0-9_]+)=(.*)$" "\\1" name "${setting}")
  string(REGEX REPLACE "^-D([A-Za-z0-9_]+)=(.*)$" "\\2" value "${setting}")
  set(${name} ${value})
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/HarrowmarkTestSeams.cmake)
if(HM_CARTRIDGE_MICROCODE)
  message(FATAL_ERROR "the program scripts/run.sh builds would recognise the cartridge's microcode")
endif()
set(HM_BUILD_TESTS ON)
include(${CMAKE_CURRENT_LIST_DIR}/HarrowmarkTestSeams.cmake)
if(NOT HM_CARTRIDGE_MICROCODE)
  message(FATAL_ERROR "a build with tests does not recognise the cartridge's microcode")
endif()
message(STATUS "test seams: off in run.sh's build, on in builds with tests")

if(NOT DEFINED PROGRAM)
  return()
endif()
# The name the microcode database gives the cartridge's microcode (lib/Lumo/src/interpreter/gbi_database.cpp).
set(name "HMCF cartridge (F3DEX2)")
set(holders "")
foreach(file IN LISTS PROGRAM)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "no built file ${file}")
  endif()
  file(STRINGS ${file} found LIMIT_COUNT 1 REGEX "HMCF cartridge \\(F3DEX2\\)")
  if(found)
    list(APPEND holders ${file})
  endif()
endforeach()
if(SEAMS AND NOT holders)
  message(FATAL_ERROR "the built program (${PROGRAM}) does not hold \"${name}\": it would not recognise the "
                      "cartridge's microcode, or the microcode has another name now")
elseif(NOT SEAMS AND holders)
  message(FATAL_ERROR "${holders} holds \"${name}\": the program recognises the cartridge's microcode")
endif()
message(STATUS "the built program ${PROGRAM} recognises the cartridge's microcode: ${SEAMS}")
