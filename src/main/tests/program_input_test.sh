#!/usr/bin/env bash
# The program's input as a user meets it, on a virtual X screen with a window manager (openbox), keys
# and close requests sent with xdotool:
# - harrowmark: F11 makes the window fill the 1920 x 1080 screen and F11 again gives back 1280 x 720;
#   Alt+Return does the same; the window manager's close request (Alt+F4) with no game running ends it
#   with status 0.
# - the same start-up with a stand-in game (the game's ROM image is not here; its entry waits for the
#   quit): with the game running, the close request opens the quit prompt and the program goes on, and
#   arrow keys move the focus between the prompt's buttons (the picture of the button row changes with
#   each key); Return on Cancel closes the prompt and the game goes on. (SIGTERM in a game quits as a
#   confirmed quit does: program_rom_test.sh.)
# Usage: program_input_test.sh <path to harrowmark> <path to harrowmark_stand_in>
set -uo pipefail
program=$(realpath "$1")
stand_in=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$program" "$stand_in"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
# Portable mode keeps the program's files in this folder instead of the user's.
touch portable.txt
export SDL_AUDIODRIVER=dummy
# shellcheck source=program_common.sh
. "$here/program_common.sh"
geometry() { xdotool getwindowgeometry "$1" | awk '/Geometry/ {print $2}'; }
# Waits up to 20 s for the window to reach a size: a busy machine's CPU renderer can keep the program
# from reading its keys for seconds.
wait_for_geometry() {
  for _ in $(seq 1 200); do
    [ "$(geometry "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
press() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
  xdotool key "$2"
}
# The window's picture, cropped to WxH+X+Y relative to the window.
shot() {
  local pos x y
  pos=$(xdotool getwindowgeometry "$1" | awk '/Position/ {print $2}')
  x=${pos%,*}; y=${pos#*,}
  import -window root "$work/root.png"
  local w=${2%%x*} rest=${2#*x}
  local h=${rest%%+*} offs=${rest#*+}
  local ox=${offs%%+*} oy=${offs#*+}
  convert "$work/root.png" -crop "${w}x${h}+$((x + ox))+$((y + oy))" +repage "$3"
}
differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" -gt "${3:-50}" ]; }
alive() { kill -0 "$1" 2>/dev/null; }
# Shoots WxH+X+Y into OUT until it differs from PREVIOUS, for up to 20 s: a busy machine's CPU
# renderer can take seconds to draw the frame that answers a key.
shot_when_changed() {
  for _ in $(seq 1 40); do
    sleep 0.5
    shot "$1" "$2" "$4"
    differs "$3" "$4" && return 0
  done
  return 0
}

# ---- harrowmark: window mode keys, and the close request before any game
"$program" >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  wait_for_geometry "$window" 1280x720 || fail "the window starts at $(geometry "$window")"
  sleep 1
  press "$window" F11
  wait_for_geometry "$window" 1920x1080 || fail "F11 left the window at $(geometry "$window")"
  press "$window" F11
  wait_for_geometry "$window" 1280x720 || fail "a second F11 left the window at $(geometry "$window")"
  press "$window" alt+Return
  wait_for_geometry "$window" 1920x1080 || fail "Alt+Return left the window at $(geometry "$window")"
  press "$window" alt+Return
  wait_for_geometry "$window" 1280x720 || fail "a second Alt+Return left the window at $(geometry "$window")"
  press "$window" alt+F4
  for _ in $(seq 1 200); do alive $pid || break; sleep 0.1; done
  if alive $pid; then
    fail "the close request with no game running did not end the program"
  else
    wait $pid
    status=$?
    [ $status -eq 0 ] || fail "exit status $status after the close request"
  fi
fi
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null

# ---- a running game: the quit prompt and the keyboard focus in it
# A cartridge image the stand-in recognises: the big-endian signature and its name in the header.
python3 - <<'PY'
rom = bytearray(0x200000)
rom[0:4] = bytes([0x80, 0x37, 0x12, 0x40])
rom[0x20:0x20 + 17] = b"HarrowmarkStandIn"
open("standin.n64.z64", "wb").write(rom)
PY
"$stand_in" --game standin >stdout2.txt 2>stderr2.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window with the stand-in game"
else
  # The first frames take a moment on a CPU renderer.
  sleep 3
  shot "$window" 1280x720+0+0 before.png
  press "$window" alt+F4
  sleep 2
  shot "$window" 1280x720+0+0 after_close.png
  alive $pid || fail "the close request with a game running ended the program"
  differs before.png after_close.png 2000 || fail "the close request with a game running showed no prompt"
  # The prompt's lower half holds its buttons; the first key puts the focus on Cancel, each arrow key
  # after it moves the focus and so the picture.
  shot "$window" 1280x720+0+0 prompt.png
  shot "$window" 1280x360+0+360 keys0.png
  press "$window" Right
  shot_when_changed "$window" 1280x360+0+360 keys0.png keys1.png
  press "$window" Left
  shot_when_changed "$window" 1280x360+0+360 keys1.png keys2.png
  press "$window" Right
  shot_when_changed "$window" 1280x360+0+360 keys2.png keys3.png
  differs keys0.png keys1.png || fail "the first key put the focus on no button"
  differs keys1.png keys2.png || fail "Left did not move the focus to Quit"
  differs keys2.png keys3.png || fail "Right did not move the focus back to Cancel"
  alive $pid || fail "the program ended while the keys moved the focus"
  # Return presses the focused Cancel: the prompt goes and the game goes on.
  press "$window" Return
  shot_when_changed "$window" 1280x720+0+0 prompt.png closed.png
  alive $pid || fail "Return on Cancel ended the program"
  differs prompt.png closed.png 2000 || fail "Return on Cancel left the prompt shown"
fi
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null

# A sanitized build reports what it finds on stderr and goes on.
grep -l -E "runtime error:|AddressSanitizer" stderr.txt stderr2.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stderr"; cat stderr.txt
  echo "--- stderr (stand-in)"; cat stderr2.txt
  exit 1
fi
echo "program input test passed"
