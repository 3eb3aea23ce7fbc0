#!/usr/bin/env bash
# Sets up a fresh machine, checks the format, builds, and runs the whole suite: once with
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded runtime's tests once more under
# ThreadSanitizer, and the whole suite again optimised with static libraries, where the optimiser may
# rely on what the sanitizer builds leave alone. Last it builds the program as scripts/run.sh does and
# starts it. A file that the house format would change fails the run before anything is built. Each
# suite runs on a virtual display of its own (scripts/xvfb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/format.sh --check
jobs=$(nproc)
# The project's libraries are shared libraries here: linked statically, each of the suite's few hundred
# programs would carry its own copy, too much for a CI machine's disk.

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHM_SANITIZE=address,undefined -DHM_SHARED_LIBS=ON -DHM_WERROR=ON
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A build's whole suite. The specialised raster shaders' tests (label pipelines) each build hundreds of
# pipelines on the CPU driver, which the program tests' game draws on: they run after the rest, by
# themselves.
suite() {  # build folder
  scripts/xvfb.sh ctest --test-dir "$1" --output-on-failure -j "$jobs" -LE pipelines
  scripts/xvfb.sh ctest --test-dir "$1" --output-on-failure -j "$jobs" -L pipelines
}
suite build/asan

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHM_SANITIZE=thread -DHM_SHARED_LIBS=ON -DHM_WERROR=ON
# Only the tests labelled `threaded` run here, so only their programs are built.
cmake --build build/tsan -j "$jobs" --target threaded_tests
# Under the virtual display too: the renderer's threaded tests open a window, and skip without one.
# Half as many at once as there are cores: under ThreadSanitizer's shadow memory a renderer test on
# lavapipe takes gigabytes, and one a core can run a 16-core machine of 24 GB out of memory (the
# kernel killed a pipeline test at 4 GB).
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  scripts/xvfb.sh ctest --test-dir build/tsan --output-on-failure -j "$(((jobs + 1) / 2))" -L threaded

# The shipped configuration's options (optimised, static libraries) with the tests, and so with their
# seams: this program recognises the synthetic cartridge's microcode. Without sanitizers or debug
# information its static test programs stay small (a few gigabytes in all). ccache keys the objects by
# paths relative to the checkout, so that the shipped build below finds them under this folder's name.
export CCACHE_BASEDIR=$PWD
cmake -S . -B build/release-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DHM_BUILD_TESTS=ON
cmake --build build/release-tests -j "$jobs"
suite build/release-tests

# The program that scripts/run.sh starts, built as run.sh builds it (cmake_test_seams holds the two
# configure lines equal). ccache has its objects from the build above: the cartridge microcode's seam,
# all that differs, changes only the renderer's microcode database. The built program must not hold
# the seam, and meets a newcomer as the launcher test has it (the tools it drives with come from the
# build above).
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHM_BUILD_TESTS=OFF
cmake --build build/release -j "$jobs" --target harrowmark
cmake -DSOURCE_DIR="$PWD" -DPROGRAM=build/release/src/main/harrowmark -DSEAMS=OFF -P cmake/check_test_seams.cmake
tools=build/release-tests/src/main
src/main/tests/program_launcher_test.sh build/release/src/main/harrowmark "$tools/make_test_rom" "$tools/picture_check" \
  src/main/testdata
