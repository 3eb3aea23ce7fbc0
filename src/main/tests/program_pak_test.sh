#!/usr/bin/env bash
# The Controller Pak of the first pad in the real program, on the project's synthetic cartridge
# (make_test_rom writes it, stored in the application folder and started with --game), played with
# the default keyboard bindings on a virtual X screen with a window manager (openbox) in portable mode:
# - Return (Start) on the title opens the mode menu; K (the pad's down) and Space (A) open the options
#   page, L (the pad's right) held raises the effects' volume, K five times goes down to SAVE and Space
#   there opens the pak's page, which asks to create the game's save file: Space creates it and
#   writes the note;
# - the pak's image file (<save>_pak1.mpk in the saves folder) then holds the note HARROWMARK.A of the
#   cartridge's codes, one page long, with the raised volume in it, and its file system holds
#   together, as pak_check reads it with the host's own pak code; the same after the program's end;
# - a second start loads it on the menu's PAK line (K four times, Space): the pak's page says it was
#   loaded, Space goes on, and the image file is as the first start left it.
# Usage: program_pak_test.sh <harrowmark> <make_test_rom> <pak_check> <picture_check>
set -uo pipefail
program=$(realpath "$1")
make_rom=$(realpath "$2")
pak_check=$(realpath "$3")
picture_check=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$@"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; [ -n "${HM_KEEP:-}" ] && cp "$work"/*.png "$HM_KEEP"; rm -rf "$work"' EXIT
mkdir "$work/app" "$work/roms"
cd "$work/app" || exit 1
touch portable.txt
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
cp "$work/roms/cartridge.z64" hmcf.n64.us.1.0.z64

# Starts the program on the cartridge and waits for its title.
start() {
  xdotool mousemove 0 0
  "$program" --game hmcf >>stdout.txt 2>>stderr.txt &
  pid=$!
  window=$(wait_for_window) || return 1
  wait_until_drawn
}
# The lines of the menus, where a step of the focus shows (the game's picture is 480 x 360 in the middle
# of the half-size one).
lines_part="300x200+160+110"
# Whether two pictures of the test's folder differ in more than a few pixels: a step of the focus
# recolours a line, fewer pixels than the picture rule's share of the whole.
pixels_differ() {  # picture other
  local count
  count=$(compare -metric AE -fuzz 10% "$work/$1" "$work/$2" null: 2>&1)
  awk -v n="$count" 'BEGIN { exit !(n + 0 > 40) }'
}
# One step of the focus: a quarter-second hold, pressed again while the lines have not changed within
# 10 seconds (a busy machine's CPU renderer can take longer than the hold for one frame).
step() {  # key
  part_shot step_before.png "$lines_part"
  for _ in 1 2 3; do
    hold "$1"
    for _ in $(seq 1 20); do
      part_shot step_now.png "$lines_part"
      pixels_differ step_now.png step_before.png && return 0
      sleep 0.5
    done
  done
  return 1
}
# Ends the program as the window manager's close would, and waits for it.
stop() {
  kill -TERM "$pid" 2>/dev/null
  wait_for_end
  kill -KILL "$pid" 2>/dev/null
}
# The pak image file of the first port, wherever the program keeps its saves.
pak_file() { find "$work/app" -name '*_pak1.mpk' -not -name '*.damaged*' | head -n 1; }
# The note of the cartridge's codes, named HARROWMARK.A, one page long, in a consistent file system;
# pak_check's line of it in `note_bytes`, the effects' volume it keeps (byte 62) in `effects`.
note_ok() {  # image
  local report
  report=$("$pak_check" "$1") || { echo "$report"; return 1; }
  note_bytes=$(echo "$report" | awk '/^note 3459 4E484D45 HARROWMARK.A pages 1 bytes/ {print}')
  [ -n "$note_bytes" ] || { echo "$report"; return 1; }
  effects=$(echo "$note_bytes" | awk '{print $70}')
}

if ! start; then
  fail "the program showed no title"
else
  hold_until_changed Return  # the mode menu
  step k || fail "down on the mode menu did not move the focus"  # OPTIONS
  hold_until_changed space   # the options page
  shot options.png
  activate "$window"
  xdotool keydown l
  sleep 1
  xdotool keyup l
  sleep 1
  for line in music HELP PICKUPS "FREE AMMO" SAVE; do
    step k || fail "down on the options page did not move the focus to $line"
  done
  shot save_line.png
  # What a failure later on needs: which press the game did not answer.
  hold_until_changed space || echo "space on the SAVE line changed nothing within a minute"
  shot pak_page.png                       # the pak's page: create the save file?
  hold_until_changed space || echo "space on the pak's page changed nothing within a minute"
  # The game writes the note over several frames, the image file with each write: a loaded machine's
  # frames come slowly, so the file is waited for until it holds the whole note, for up to two minutes
  # (under ASan beside a whole suite and three more program tests, a minute was once not enough).
  mpk=""
  for _ in $(seq 1 120); do
    mpk=$(pak_file)
    [ -n "$mpk" ] && note_ok "$mpk" >/dev/null && break
    sleep 1
  done
  shot after_save.png
  if [ -z "$mpk" ]; then
    fail "the save page left no pak image file"
  else
    note_ok "$mpk" || fail "the pak image holds no note of the game, or its file system is broken"
    saved=$note_bytes
    [ "${effects:-00}" != 00 ] || fail "the note does not keep the raised effects' volume"
  fi
  kill -0 "$pid" 2>/dev/null || fail "the program ended after the save"
  stop
  if [ -n "${mpk:-}" ]; then
    note_ok "$mpk" || fail "after the program's end the pak image holds no note of the game"
    [ "$note_bytes" = "${saved:-}" ] || fail "the note changed at the program's end: $note_bytes"
    cp "$mpk" "$work/saved.mpk"
  fi
fi

if [ -n "${mpk:-}" ]; then
  if ! start; then
    fail "the second start showed no title"
  else
    hold_until_changed Return  # the mode menu
    for line in OPTIONS PASSWORD DEMO PAK; do
      step k || fail "down on the mode menu did not move the focus to $line"
    done
    hold_until_changed space           # the pak's page: the save file loaded
    shot loaded.png
    drawn loaded.png || fail "the load showed no page"
    hold_until_changed space
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the program ended after the load"
    stop
    cmp -s "$mpk" "$work/saved.mpk" || fail "loading the note changed the pak image"
  fi
fi

[ -f crash_log.txt ] && fail "the game crashed: $(head -n 4 crash_log.txt | tr '\n' ' ')"
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; tail -n 40 stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program pak test passed"
