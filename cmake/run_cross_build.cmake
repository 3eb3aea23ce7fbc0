# Run by ctest (cmake -P): configures and builds a Windows cross build (a small project of its own: the
# Direct3D 12 back end, the live generator's unwind registration) with the MinGW-w64 toolchain, warnings
# as errors, then checks that its PE32+ smoke program PROGRAM (.exe) and its library LIBRARY came out.
# Nothing is run: this machine runs no Windows programs.
foreach(var SOURCE_DIR BINARY_DIR TOOLCHAIN GENERATOR PROGRAM LIBRARY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_cross_build.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
                        -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "The Windows cross build could not be configured.")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j 4 RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "The Windows cross build failed.")
endif()

set(smoke ${BINARY_DIR}/${PROGRAM}.exe)
set(library ${BINARY_DIR}/${LIBRARY})
foreach(file ${smoke} ${library})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The cross build made no ${file}.")
  endif()
endforeach()

# A PE32+ image: "MZ", the PE header's offset at 0x3C, "PE\0\0" there, and 0x20B as the optional
# header's magic 24 bytes after it.
file(READ ${smoke} dos HEX LIMIT 64)
string(SUBSTRING "${dos}" 0 4 mz)
string(SUBSTRING "${dos}" 120 8 pe_offset_le)
if(NOT mz STREQUAL "4d5a")
  message(FATAL_ERROR "${smoke} is not a Windows program (no MZ header).")
endif()
set(pe_offset 0)
foreach(i 3 2 1 0)
  math(EXPR start "${i} * 2")
  string(SUBSTRING "${pe_offset_le}" ${start} 2 byte)
  math(EXPR pe_offset "${pe_offset} * 256 + 0x${byte}")
endforeach()
file(READ ${smoke} pe HEX OFFSET ${pe_offset} LIMIT 26)
string(SUBSTRING "${pe}" 0 8 signature)
string(SUBSTRING "${pe}" 48 4 magic)
if(NOT signature STREQUAL "50450000" OR NOT magic STREQUAL "0b02")
  message(FATAL_ERROR "${smoke} is not a PE32+ program (signature ${signature}, magic ${magic}).")
endif()
message(STATUS "PE32+ program ${PROGRAM} and ${LIBRARY} built for Windows.")
