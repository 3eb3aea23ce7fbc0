#!/usr/bin/env bash
# The whole game in the real program, on the project's synthetic cartridge (make_test_rom writes it), on
# a virtual X screen with a window manager (openbox), portable mode and SDL's disk audio driver:
# - the cartridge is chosen in the launcher's file dialog and "Start Game" starts it;
# - the game's frames reach the window (Gfx Thread, render context, workload and present threads): the
#   cartridge's title screen shows where the launcher was, and a later picture has changed;
# - the front end answers the default keyboard bindings: Return (Start) on the title opens the mode menu
#   (the cartridge holds no level yet, so the test goes no further into a match);
# - the game's audio runs through the audio microcode to SDL: the disk output holds the cartridge's
#   music, and the effect Start plays sounds as an enabled sound pack replaced it;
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

# Prints the RMS amplitude of the disk output (stereo 32-bit floats at the cartridge's 22,050 Hz) within
# a band of frequencies, LOW-HIGH in Hz.
band_rms() {
  sox -t raw -e floating-point -b 32 -c 2 -r 22050 "$work/audio.raw" -n sinc "$1" stat 2>&1 |
    awk '/RMS +amplitude/ {print $3}'
}
# True when the first number is above the second.
above() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
[ -f "$work/roms/cartridge.z64" ] || { echo "FAIL: make_test_rom wrote no cartridge.z64"; exit 1; }
# A sound pack, enabled, whose 3 kHz tone replaces the effects bank's first sound, which every effect of
# the cartridge plays, 7 semitones up: heard at 3000 x 2^(7/12) = 4494 Hz.
mkdir -p "$work/tone/sfx" mods
sox -n -r 22050 -b 16 -c 1 "$work/tone/sfx/BANK_00_INSTR_0000.wav" synth 0.3 sine 3000 vol 0.5 ||
  fail "sox could not write the pack's sample"
echo '{}' >"$work/tone/hmcf_audio.json"
(cd "$work/tone" && zip -q -r "$work/app/mods/tone.zip" sfx hmcf_audio.json) || fail "zip failed"
cat >mods.json <<'JSON'
{"enabled_mods": ["tone"], "mod_order": ["tone"], "latest_game_mode": ""}
JSON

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
  # menu. (The cartridge holds no level yet, so its A: PLAY leads to no match.)
  hold_until_changed Return
  settle game_menu.png
  matches game_menu.png || fail "Start on the title screen did not open the mode menu"
  "$picture_check" "$work/game_menu.png" "$work/game_title.png" >/dev/null 2>&1 &&
    fail "the picture did not change after the title screen"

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

# ---- the music and the pack's effect on the disk output
if [ ! -s "$work/audio.raw" ]; then
  fail "the program wrote no audio"
else
  # The music's arpeggio lies between 440 and 880 Hz; silence measures below 0.00001 in either band.
  music=$(band_rms 400-950)
  above "$music" 0.002 || fail "the music is not in the disk output (RMS $music from 400 to 950 Hz)"
  tone=$(band_rms 4300-4700)
  above "$tone" 0.0005 || fail "the sound pack's effect is not in the disk output (RMS $tone around 4.5 kHz)"
fi
grep -qx "Sound pack tone: 1 effects replaced." stdout.txt || fail "the sound pack was not applied"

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
