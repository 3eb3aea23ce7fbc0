#!/usr/bin/env bash
# The program started where no window can be made (no display): the user reads "Failed to create window: "
# with SDL's reason exactly once, on either output, and the exit status is 1.
# Usage: program_no_display_test.sh <path to harrowmark>
set -uo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch portable.txt
env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy timeout 30 "$program" >stdout.txt 2>stderr.txt
status=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ $status -eq 1 ] || fail "exit status $status, not 1"
count=$(cat stdout.txt stderr.txt | grep -c "Failed to create window: ")
[ "$count" -eq 1 ] || fail "the failure is told $count times"
grep -q "^Failed to create window: ." stdout.txt stderr.txt || fail "not in the words \"Failed to create window: <reason>\""
if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout.txt
  echo "--- stderr"; cat stderr.txt
  exit 1
fi
echo "program without a display test passed"
