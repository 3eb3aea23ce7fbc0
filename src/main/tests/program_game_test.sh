#!/usr/bin/env bash
# The whole game in the real program, on the project's synthetic cartridge (make_test_rom writes it), on
# a virtual X screen with a window manager (openbox), portable mode and SDL's disk audio driver:
# - the cartridge is chosen in the launcher's file dialog and "Start Game" starts it;
# - the game's frames reach the window (Gfx Thread, render context, workload and present threads): the
#   cartridge's title screen shows where the launcher was, and a later picture has changed;
# - the front end answers the default keyboard bindings: Return (Start) on the title opens the mode menu,
#   Space (A) leads on through its screens into a match;
# - the game's audio runs through the audio microcode to SDL: the disk output holds samples that are
#   not silent;
# - a close request opens the quit prompt, and confirming it (Left, then Return on Quit) ends the
#   program with status 0.
# Pictures are compared with reviewed goldens by the UI's picture rule (picture_check); a missing golden
# is written and the test skipped (77) so that someone looks at it first.
# Usage: program_game_test.sh <harrowmark> <make_test_rom> <picture_check> <golden folder>
set -uo pipefail
program=$(realpath "$1")
make_rom=$(realpath "$2")
picture_check=$(realpath "$3")
goldens=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$here/$(basename "$0")" "$@"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; [ -n "${HM_KEEP:-}" ] && cp "$work"/*.png "$HM_KEEP"; rm -rf "$work"' EXIT
mkdir "$work/app" "$work/roms"
cd "$work/app" || exit 1
# Portable mode keeps the program's files in this folder instead of the user's.
touch portable.txt
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
# The file dialog keeps its settings in memory: no session bus here.
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"
skipped=0

# Prints how many of the disk output's samples (32-bit floats, the format the program opens its device
# with) are louder than -60 dB.
audible_samples() {
  python3 - "$1" <<'PY'
import array, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    data = f.read()
samples.frombytes(data[: len(data) // 4 * 4])
print(sum(1 for s in samples if abs(s) > 0.001))
PY
}

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
[ -f "$work/roms/cartridge.z64" ] || { echo "FAIL: make_test_rom wrote no cartridge.z64"; exit 1; }

xdotool mousemove 0 0
"$program" >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  # The first frames take a moment on a CPU renderer.
  settle launcher_load_rom.png
  "$picture_check" "$work/launcher_load_rom.png" "$goldens/launcher_load_rom.png" >/dev/null ||
    fail "the first picture is not the launcher"
  press Return
  if ! choose_file "$work/roms/cartridge.z64"; then
    fail "Return on Load ROM opened no file dialog"
  else
    appears hmcf.n64.us.1.0.z64 || fail "the chosen cartridge was not stored"
    sleep 1.5
    settle launcher_start_game.png
    "$picture_check" "$work/launcher_start_game.png" "$goldens/launcher_start_game.png" >/dev/null ||
      fail "after the cartridge was chosen the option does not read Start Game"
  fi
  [ -n "${dialog_pid:-}" ] && kill "$dialog_pid" 2>/dev/null

  # ---- the game's frames in the window
  press Return
  settle game_title.png
  matches game_title.png || fail "Start Game did not show the cartridge's title screen"

  # ---- the front end, by the default keyboard bindings: Start (Return) on the title opens the mode
  # menu, A (Space) takes its first entry, and so on into a match
  hold Return
  settle game_menu.png
  matches game_menu.png || fail "Start on the title screen did not open the mode menu"
  "$picture_check" "$work/game_menu.png" "$work/game_title.png" >/dev/null 2>&1 &&
    fail "the picture did not change after the title screen"
  for key in space space space space; do hold $key; done
  settle game_match.png
  matches game_match.png || fail "the keys did not lead into a match"

  # ---- the quit prompt
  shot before_quit.png
  activate "$window"
  xdotool key alt+F4
  sleep 2
  kill -0 $pid 2>/dev/null || fail "the close request with the game running ended the program at once"
  settle game_quit_prompt.png
  matches game_quit_prompt.png || fail "the close request showed no quit prompt"
  hold Left
  hold Return
  wait_for_end
  [ "$status" = 0 ] || fail "Quit in the prompt ended the program with status $status"
fi
kill -KILL $pid 2>/dev/null

# ---- the music on the disk output
if [ ! -s "$work/audio.raw" ]; then
  fail "the program wrote no audio"
else
  audible=$(audible_samples "$work/audio.raw")
  # A second of the cartridge's music at its 22,050 Hz in stereo is 44,100 samples.
  [ "$audible" -gt 44100 ] || fail "only $audible audible samples in the disk output"
fi

[ -f crash_log.txt ] && fail "the game crashed: $(head -n 4 crash_log.txt | tr '\n' ' ')"
# A sanitized build reports what it finds on stderr and goes on.
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; tail -n 60 stdout.txt
  echo "--- stderr"; tail -n 60 stderr.txt
  exit 1
fi
if [ $skipped -ne 0 ]; then
  echo "goldens written; review them"
  exit 77
fi
echo "program game test passed"
