#!/usr/bin/env bash
# What a newcomer meets first, with the real program on a virtual X screen with a window manager
# (openbox) and an empty application folder:
# - the launcher's title, the program's name, on one line, centred above the options (its band of the
#   half-size picture against a reviewed golden);
# - "Load ROM" with the synthetic cartridge cut at 6,450,000 bytes (a download stopped a few KB before
#   the end of its music's waves): refused in an error box that names the file and says the image is
#   incomplete, nothing stored, and Exit still ends the program with status 0.
# Pictures are compared with reviewed goldens by the UI's picture rule (picture_check); a missing golden
# fails, and picture_check keeps the picture in the scratch folder's "review" for someone to look at.
# Usage: program_newcomer_test.sh <harrowmark> <make_test_rom> <picture_check> <golden folder>
set -uo pipefail
program=$(realpath "$1")
make_rom=$(realpath "$2")
picture_check=$(realpath "$3")
goldens=$(realpath "$4")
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
export SDL_AUDIODRIVER=dummy
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"
game_copy=hmcf.n64.us.1.0.z64
# The title's band of the half-size picture: the whole width, from above the title to above "Load ROM".
title_band="640x70+0+50"

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
cut=cut_6450000.z64
head -c 6450000 "$work/roms/cartridge.z64" >"$work/roms/$cut"

# The text of the program's message box, once one shows (within 20 s); the box is then closed.
box_text() {
  local box box_pid id
  for _ in $(seq 1 200); do
    # The file dialog is a zenity window too: the box is the one with the program's title.
    box=""
    for id in $(xdotool search --onlyvisible --class '^zenity$' 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Harrowmark: Cinder Front Unbound" ] && box=$id
    done
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || return 1
  box_pid=$(xdotool getwindowpid "$box")
  tr '\0' '\n' <"/proc/$box_pid/cmdline" | sed -n 's/^--text=//p'
  kill "$box_pid" 2>/dev/null
}

xdotool mousemove 0 0
"$program" >>stdout.txt 2>>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no launcher window"
else
  wait_until_drawn || fail "the launcher's window drew nothing within two minutes"
  settle_part launcher_title.png "$title_band"
  matches launcher_title.png || fail "the title is not one centred line above the options"

  press Return
  if ! choose_file "$work/roms/$cut"; then
    fail "Return on Load ROM opened no file dialog"
  else
    text=$(box_text) || fail "no error box for $cut"
    expected="$cut: This ROM image is incomplete: it ends before the game's data does, as a cut download or copy does."
    [ "${text%%$'\n'*}" = "$expected" ] || fail "the box for $cut reads: $text"
    [ -e "$game_copy" ] && fail "$cut was stored as $game_copy"
  fi
  click_exit
  wait_for_end
  [ "$status" = 0 ] || fail "Exit after the refusal ended the program with status $status"
fi

# A sanitized build reports what it finds on stderr and goes on.
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ "$failures" -gt 0 ]; then
  echo "--- stdout"; tail -n 20 stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program newcomer test passed"
