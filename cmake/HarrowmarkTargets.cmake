# Shared compile settings and small helpers for the project's own targets.

if(HM_SANITIZE)
  add_compile_options(-fsanitize=${HM_SANITIZE} -fno-omit-frame-pointer)
  # A sanitizer's report needs functions and lines, not variables: the line tables alone make its
  # objects half the size and a third quicker to build, which is most of what CI's builds take.
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  add_link_options(-fsanitize=${HM_SANITIZE})
  if(HM_SANITIZE MATCHES "thread")
    # Packaged lock-free queues use standalone fences, which ThreadSanitizer warns about but models.
    add_compile_options(-Wno-tsan)
    # GCC 12's flow analysis of the instrumented code reports libstdc++'s std::variant<..., std::string>
    # members as maybe uninitialised; the plain and ASan builds keep the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      add_compile_options(-Wno-maybe-uninitialized)
    endif()
  endif()
  if(HM_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# A second build of the same code (CI on the machine that just built it, a sanitizer build beside
# another) compiles little when ccache is installed.
find_program(HM_CCACHE ccache)
if(HM_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${HM_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${HM_CCACHE})
endif()

# hm_own_display(target): each of the target's tests (its programs, and the listing of its GoogleTest
# cases) runs on a virtual display of its own, started by scripts/xvfb.sh. A test that reads back its
# own window or takes the keyboard focus then need not run alone: no other test's window can cover it
# or take the focus, and the suite need not stop every other test while it runs.
function(hm_own_display target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/xvfb.sh)
endfunction()

# hm_threaded_target(target): the target holds tests labelled `threaded`. The ThreadSanitizer build
# builds only these (the target `threaded_tests`), as only they run there.
function(hm_threaded_target target)
  set_property(GLOBAL APPEND PROPERTY HM_THREADED_TARGETS ${target})
endfunction()

# Fuzzing builds everything with coverage for libFuzzer and AddressSanitizer (clang only); the
# harnesses (*_fuzz.cpp) are built only then.
if(HM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HM_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# System libraries (D-Bus under SDL, the Vulkan driver and layers) keep allocations until the process
# ends; every test tells LeakSanitizer to ignore those libraries only, never the program's own code.
set(HM_LSAN_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan_system_libraries.supp:print_suppressions=0")

# Warnings apply to our targets only; packaged headers come in as system includes. The rendering
# interface's records name structs inside anonymous unions, a layout fixed by the interface that GCC
# accepts and clang calls an extension.
function(hm_target_defaults target)
  # -Wshadow=local is GCC's spelling; clang (the fuzzing builds) knows only its own variants.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                         $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>
                         $<$<CXX_COMPILER_ID:Clang>:-Wno-nested-anon-types>
                         -Wno-missing-field-initializers)
  if(HM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Translated game code must keep one distinct host function per game address (hooks patch their
# first bytes, so each entry is aligned to 16 bytes and owns the 16 bytes a replacement saves) and must
# round floats as the console does. Clang never folds identical functions
# unless asked to, so only GCC needs to be told. GCC's noipa attribute keeps callers from relying on
# what a hookable function does; clang has no such attribute and builds the game code only for
# fuzzing, where nothing is hooked, so there it is ignored without a warning.
function(hm_game_code_defaults target)
  hm_target_defaults(${target})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-ipa-icf> -falign-functions=16 -ffp-contract=off -fno-fast-math
                                           -fno-strict-aliasing $<$<CXX_COMPILER_ID:Clang>:-Wno-unknown-attributes>)
endfunction()

# hm_add_test(name SOURCES a.cpp b.cpp LIBS x y [LABELS l1 l2] [TIMEOUT s])
# Builds one GoogleTest executable and registers its cases with ctest.
function(hm_add_test name)
  if(NOT HM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  hm_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if("threaded" IN_LIST T_LABELS)
    hm_threaded_target(${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS PROPERTIES TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "${HM_LSAN_ENV}")
  # A list of labels does not survive the discovery step's own property passing, so the labels are set
  # by a script that ctest runs after it has loaded the discovered tests.
  if(T_LABELS)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# hm_add_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program; ctest runs it once briefly
# so it keeps building and working, the numbers come from running it by hand.
function(hm_add_benchmark name)
  if(NOT HM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  hm_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if("threaded" IN_LIST B_LABELS)
    hm_threaded_target(${name})
  endif()
  add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(${name}.smoke PROPERTIES LABELS "benchmark;${B_LABELS}" TIMEOUT 300 ENVIRONMENT "${HM_LSAN_ENV}")
endfunction()

# hm_add_fuzzer(name SOURCES ... LIBS ... [CORPUS dir]): a libFuzzer harness; scripts/fuzz.sh builds and
# runs them all. Normal test builds instead replay the harness's saved inputs (CORPUS, when the folder
# exists) as the test <name>.replay.
function(hm_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT HM_FUZZ)
    if(HM_BUILD_TESTS AND F_CORPUS AND EXISTS ${F_CORPUS})
      add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
      hm_target_defaults(${name}_replay)
      target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
      # Harnesses may use libFuzzer's header-only FuzzedDataProvider; it comes with clang and is offered
      # alone (not clang's whole include folder) to the normal compiler.
      file(GLOB hm_fuzzed_data_provider /usr/lib/llvm-*/lib/clang/*/include/fuzzer/FuzzedDataProvider.h)
      if(hm_fuzzed_data_provider)
        list(GET hm_fuzzed_data_provider 0 hm_fuzzed_data_provider)
        configure_file(${hm_fuzzed_data_provider} ${PROJECT_BINARY_DIR}/fuzz_include/fuzzer/FuzzedDataProvider.h COPYONLY)
        target_include_directories(${name}_replay SYSTEM PRIVATE ${PROJECT_BINARY_DIR}/fuzz_include)
      endif()
      add_test(NAME ${name}.replay COMMAND ${name}_replay ${F_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES LABELS fuzz_replay TIMEOUT 300)
    endif()
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  hm_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY HM_FUZZERS ${name})
endfunction()

include(GoogleTest)

# hm_glob_tests(PREFIX p DIR d LIBS ... [LABELS ...]): one test executable per d/*_test.cpp, one
# benchmark program per d/*_bench.cpp and one fuzzer per d/*_fuzz.cpp, so adding one needs no edit of
# a shared list.
function(hm_glob_tests)
  cmake_parse_arguments(G "" "PREFIX;DIR;TIMEOUT" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${G_DIR}/*_test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(stem ${t} NAME_WE)
    hm_add_test(${G_PREFIX}_${stem} SOURCES ${t} LIBS ${G_LIBS} LABELS ${G_LABELS} TIMEOUT ${G_TIMEOUT})
  endforeach()
  file(GLOB benches CONFIGURE_DEPENDS ${G_DIR}/*_bench.cpp)
  foreach(b IN LISTS benches)
    get_filename_component(stem ${b} NAME_WE)
    hm_add_benchmark(${G_PREFIX}_${stem} SOURCES ${b} LIBS ${G_LIBS} LABELS ${G_LABELS})
  endforeach()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${G_DIR}/*_fuzz.cpp)
  foreach(f IN LISTS fuzzers)
    get_filename_component(stem ${f} NAME_WE)
    hm_add_fuzzer(${G_PREFIX}_${stem} SOURCES ${f} LIBS ${G_LIBS}
                  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/testdata/fuzz/${G_PREFIX}_${stem})
  endforeach()
endfunction()

# Library sources of a folder: every .cpp that is not a test or a benchmark.
function(hm_glob_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|bench|fuzz)\\.cpp$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()
