#!/usr/bin/env bash
# Two matches of one session in the real program, on the project's synthetic cartridge (make_test_rom
# writes it, stored in the application folder and started with --game), played with the default
# keyboard bindings on a virtual X screen with a window manager (openbox):
# - the first match's HUD shows its bar of the player's hit points, a solid strip at the top left, as
#   the cartridge's picture holds it;
# - Start in play opens the pause menu, whose QUIT (two steps down the D-pad, then Start) leaves the
#   match for the front end's title;
# - the second match, started as the first, shows the same bar: the same part of its window's picture
#   matches the first match's.
# The Cheats tab's Invincibility, stored as a user would have in an earlier run, keeps the player's
# hit points full, and with them the bar's length.
# Usage: program_hud_bar_test.sh <harrowmark> <make_test_rom> <picture_check> <golden folder>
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

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
cp "$work/roms/cartridge.z64" hmcf.n64.us.1.0.z64
echo '{"invincibility": true}' >cheats.json

# The bar's corner of the half-size picture, as a mask of its near-white texels (the sky behind it is
# dark): the full bar lights some two fifths of it, a hatched or grey one far fewer.
bar_part="120x20+0+28"
# The pause menu's panel, as a mask of its texts.
pause_part="240x145+200+120"
# One press of the D-pad's down (K).
step_down() {
  activate "$window"
  xdotool keydown k
  sleep 1
  xdotool keyup k
  sleep 1.5
}
# The title's page without the screen about it, whose clear colour is the one play leaves.
title_part="420x215+110+60"

# From the title: Start opens the mode menu, A starts its match (the timed one, player 1 at the first
# pad), A goes on from the banner, and after the information page play shows; then the bar's mask.
play_match() {  # bar picture
  hold_until_changed Return || return 1
  settle game_menu.png
  hold_until_changed space || return 1
  # The banner waits for A, the information page after it ends by itself. A is pressed whenever the
  # banner shows rather than after it settles: a loaded machine may have passed it already.
  for _ in $(seq 1 120); do
    radar_drawn && break
    bright_mask banner_now.png "$banner_part"
    "$picture_check" "$work/banner_now.png" "$goldens/match_banner.png" >/dev/null 2>&1 && hold space
    sleep 1
  done
  radar_drawn || return 1
  # The HUD's bar grows to the player's hit points over its first frames.
  sleep 3
  bright_mask "$1" "$bar_part"
}

xdotool mousemove 0 0
"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  wait_until_drawn || fail "the window drew nothing within two minutes"
  settle game_title.png
  matches game_title.png || fail "--game did not start the cartridge on its title screen"

  # ---- the first match's bar
  if play_match bar_first.png; then
    lit=$(convert "$work/bar_first.png" -format "%[fx:mean]" info:)
    awk -v m="$lit" 'BEGIN { exit !(m >= 0.3) }' ||
      fail "the first match's HUD shows no solid bar (lit share $lit of its corner)"

    # ---- the pause menu's QUIT: the front end's title again
    echo "$SECONDS s: the first match's bar taken"
    hold_until_changed Return || fail "Start in play did not open the pause menu"
    settle_mask match_pause.png "$pause_part"
    matches match_pause.png || fail "Start in play did not open the pause menu"
    # The focused line's colour pulses, so a change of the menu's picture does not tell that the focus
    # moved: each step down is held for a second, longer than a loaded machine's frame, and the menu
    # takes one step per press however long it is held. The title after Start tells it reached QUIT.
    step_down
    step_down
    hold_until_changed Return || fail "Start on the pause menu's QUIT did nothing"
    convert "$goldens/game_title.png" -crop "$title_part" +repage "$work/title_page.png"
    settle_by part_shot game_title_again.png "$work/title_page.png" "$title_part"
    "$picture_check" "$work/game_title_again.png" "$work/title_page.png" ||
      fail "QUIT on the pause menu did not go back to the title"

    echo "$SECONDS s: the title again"
    # ---- the second match's bar: the first's
    if play_match bar_second.png; then
      echo "$SECONDS s: the second match's bar taken"
      "$picture_check" "$work/bar_second.png" "$work/bar_first.png" ||
        fail "the second match's HUD bar differs from the first match's"
    else
      fail "the second match did not reach play"
    fi
  else
    fail "the first match did not reach play"
  fi
  kill -0 $pid 2>/dev/null || fail "the program ended during the matches"
  kill -TERM $pid 2>/dev/null
  wait_for_end
fi
kill -KILL $pid 2>/dev/null

[ -f crash_log.txt ] && fail "the game crashed: $(head -n 4 crash_log.txt | tr '\n' ' ')"
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; tail -n 40 stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program HUD bar test passed"
