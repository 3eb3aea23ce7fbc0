#!/usr/bin/env bash
# The launcher as a newcomer meets it, with the real program on a virtual X screen with a window manager
# (openbox) and an empty application folder:
# - the first picture is the launcher with "Load ROM" (title, version bottom left, five options);
# - Return on "Load ROM" opens the file dialog (zenity); xdotool types the path of a byte-swapped
#   synthetic ROM image and confirms it; the option then reads "Start Game", and the application folder
#   holds the game's copy in big-endian order;
# - a restart opens on "Start Game"; "Exit" ends the program with status 0.
# Pictures are compared with reviewed goldens by the program tests' picture rule (picture_check); a
# missing golden fails the test, and its picture is kept in the scratch folder that the failure names,
# for someone to look at before it is committed.
# Usage: program_launcher_test.sh <harrowmark> <make_test_rom> <picture_check> <golden folder>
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
# end_work (program_common.sh) keeps the folder when a picture has no golden yet, for its review.
trap end_work EXIT
mkdir "$work/app" "$work/roms"
cd "$work/app" || exit 1
# Portable mode keeps the program's files in this folder instead of the user's.
touch portable.txt
export SDL_AUDIODRIVER=dummy
# The file dialog keeps its settings in memory: no session bus here.
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"
start() {
  # The pointer away from the window, so that no option shows its hover look and the UI, having seen no
  # pointer, starts in keyboard mode with the focus on the first option.
  xdotool mousemove 0 0
  "$program" >>stdout.txt 2>>stderr.txt &
  pid=$!
  window=$(wait_for_window) || return 1
  wait_until_drawn || fail "the launcher's window drew nothing within two minutes"
}
game_copy=hmcf.n64.us.1.0.z64

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }

# ---- a first start with nothing stored
if ! start; then
  fail "no window"
else
  launcher_shows launcher_load_rom.png launcher_load_rom.png launcher_start_game.png ||
    fail "the first picture is not the launcher with Load ROM"
  press Return
  if ! choose_file "$work/roms/rom.v64"; then
    fail "Return on Load ROM opened no file dialog"
  else
    appears "$game_copy"
    sleep 1.5
    [ -f "$game_copy" ] || { fail "the chosen ROM was not stored as $game_copy"; import -window root "$work/dialog.png"; }
    cmp -s "$game_copy" "$work/roms/rom.z64" || fail "the stored copy is not the big-endian image"
    launcher_shows launcher_start_game.png launcher_start_game.png launcher_load_rom.png ||
      fail "after the ROM was chosen the option does not read Start Game"
  fi
  # A dialog left open would take the keys meant for the program.
  [ -n "${dialog_pid:-}" ] && kill "$dialog_pid" 2>/dev/null
  grep -q '\[ERROR\]' stdout.txt && fail "the ROM choice reported an error: $(grep '\[ERROR\]' stdout.txt)"
  click_exit
  wait_for_end
  [ "$status" = 0 ] || fail "Exit ended the program with status $status"
fi

# ---- the next start opens on Start Game
if ! start; then
  fail "no window at the second start"
else
  launcher_shows restarted.png launcher_start_game.png launcher_load_rom.png ||
    fail "a restart does not open on Start Game"
  click_exit
  wait_for_end
  [ "$status" = 0 ] || fail "Exit after the restart ended the program with status $status"
fi

# A sanitized build reports what it finds on stderr and goes on.
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program launcher test passed"
