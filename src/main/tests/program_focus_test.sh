#!/usr/bin/env bash
# The keyboard's focus as a user who also touches the mouse meets it, with the real program on a virtual X
# screen with a window manager (openbox) and an empty application folder: with the focus on "Load ROM",
# the pointer crosses "Exit" and leaves the window; Return then goes back to the focus the user saw and a
# second Return presses "Load ROM" (its file dialog opens) instead of "Exit".
# Usage: program_focus_test.sh <harrowmark> <picture_check>
set -uo pipefail
program=$(realpath "$1")
picture_check=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$@"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; [ -n "${HM_KEEP:-}" ] && cp "$work"/*.png "$HM_KEEP"; rm -rf "$work"' EXIT
cd "$work" || exit 1
# Portable mode keeps the program's files in this folder instead of the user's.
touch portable.txt
export SDL_AUDIODRIVER=dummy
# The file dialog keeps its settings in memory: no session bus here.
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"

# The pointer away from the window: the UI starts in keyboard mode with the focus on the first option.
xdotool mousemove 0 0
"$program" >>stdout.txt 2>>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  wait_until_drawn || fail "the launcher's window drew nothing within two minutes"
  activate "$window"
  # Over "Exit" (see click_exit), in two steps so that the UI counts the motion, then out of the window.
  xdotool mousemove --window "$window" 640 400
  sleep 0.5
  xdotool mousemove --window "$window" 640 488
  sleep 1.5
  xdotool mousemove 1919 1079
  sleep 1.5
  xdotool key Return
  sleep 1.5
  xdotool key Return
  if ! dialog=$(wait_for_dialog); then
    fail "the second Return did not press Load ROM"
  else
    kill "$(xdotool getwindowpid "$dialog")" 2>/dev/null
  fi
  kill -0 "$pid" 2>/dev/null || fail "the Returns ended the program: they pressed Exit"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi

if [ $failures -ne 0 ]; then
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program focus test passed"
