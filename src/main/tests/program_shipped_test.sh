#!/usr/bin/env bash
# The program as scripts/run.sh builds it (no tests, so none of their seams), started as a newcomer
# starts it: on a virtual X screen with a window manager (openbox) and an empty application folder, its
# first picture is the launcher with "Load ROM", and "Exit" ends it with status 0. scripts/test.sh runs
# it on that build; the builds with tests have the launcher test.
# Usage: program_shipped_test.sh <harrowmark> <picture_check> <golden folder>
set -uo pipefail
program=$(realpath "$1")
picture_check=$(realpath "$2")
goldens=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$@"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; [ -n "${HM_KEEP:-}" ] && cp "$work"/*.png "$HM_KEEP"; rm -rf "$work"' EXIT
mkdir "$work/app"
cd "$work/app" || exit 1
# Portable mode keeps the program's files in this folder instead of the user's.
touch portable.txt
export SDL_AUDIODRIVER=dummy
# shellcheck source=program_common.sh
. "$here/program_common.sh"
skipped=0

# The pointer away from the window, so that the UI starts in keyboard mode with the focus on the first
# option, as in the golden.
xdotool mousemove 0 0
"$program" >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  wait_until_drawn || fail "the launcher's window drew nothing within a minute"
  launcher_shows launcher_load_rom.png launcher_load_rom.png launcher_start_game.png ||
    fail "the first picture is not the launcher with Load ROM"
  grep -q '\[ERROR\]' stdout.txt && fail "the start reported an error: $(grep '\[ERROR\]' stdout.txt)"
  click_exit
  wait_for_end
  [ "$status" = 0 ] || fail "Exit ended the program with status $status"
fi
kill -KILL "$pid" 2>/dev/null

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
# The launcher's goldens are reviewed with the launcher test; here a missing one is a failure.
[ $skipped -eq 0 ] || { echo "FAIL: no golden of the launcher"; exit 1; }
echo "program shipped test passed"
