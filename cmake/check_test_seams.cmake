# Configures the test seams with the options scripts/run.sh passes to cmake and fails when any seam is
# on there, or when a build with tests lacks one (a seam that never turns on would leave the program
# tests without their cartridge).
# Usage: cmake -DSOURCE_DIR=<repository> -P check_test_seams.cmake
file(STRINGS ${SOURCE_DIR}/scripts/run.sh configure_lines REGEX "^cmake -S ")
list(LENGTH configure_lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "scripts/run.sh should configure once, found ${count} cmake -S lines")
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
