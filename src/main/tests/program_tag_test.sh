#!/usr/bin/env bash
# A match of the tag, a mode other than the timed one, in the real program on the project's synthetic
# cartridge (make_test_rom writes it, stored in the application folder and started with --game), played
# to its end with the default keyboard bindings on a virtual X screen with a window manager (openbox):
# - Return (Start) on the title opens the mode menu, where L (the pad's right) steps the mode line to
#   TAG and Space (A) starts its match, with player 1 at the first pad; Space goes on from the banner;
# - in play the stick's keys move the view, where no side fights the player: held ahead (W) the vehicle
#   drives and the ground ahead of the camera shifts, held left (A) the view turns; with no key held it
#   stays still;
# - the match ends by the tag's own rule, a side's team vehicle in its zone: the window shows the
#   result pages;
# - Space (A) on the player's result page goes back to the front end's title.
# Pictures are compared with reviewed goldens by the program tests' picture rule (picture_check); a
# missing golden fails the test, and its picture is kept in the scratch folder that the failure names,
# for someone to look at before it is committed.
# Usage: program_tag_test.sh <harrowmark> <make_test_rom> <picture_check> <golden folder>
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
touch portable.txt
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
cp "$work/roms/cartridge.z64" hmcf.n64.us.1.0.z64

# The mode menu's mode line, the name of the chosen mode, as a mask of its light blue text (the band
# behind it stays dark).
mode_part="110x20+310+170"
mode_mask() {  # name
  part_shot "$1" "$mode_part"
  convert "$work/$1" -colorspace gray -threshold 50% "$work/$1"
}
# The ground just ahead of the camera, between the radar's corner and the HUD's count, the vehicle
# above it: its texture's seams shift when the view moves, and no other object comes that close.
ground_part="270x80+160+280"
# The result pages' panel, whose texts come in by their scripts: shown when its middle is the panel's
# dark blue and some of it lights in near-white text (the player's outcome), which neither play's
# picture nor a black window does.
result_part="420x290+110+10"
result_shown() {
  bright_mask result_now.png "$result_part"
  part_shot result_panel.png "$result_part"
  [ "$(convert "$work/result_now.png" -format "%[fx:mean>0.0003]" info:)" = 1 ] &&
    [ "$(convert "$work/result_panel.png" -format "%[fx:p{210,145}.b>0.2 && p{210,145}.b<0.35 && p{210,145}.g<0.25]" info:)" = 1 ]
}
# The title's page without the screen about it, whose clear colour is the one play leaves.
title_part="420x215+110+60"

xdotool mousemove 0 0
"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  title_to_menu

  # ---- the mode line steps on to TAG, six steps from the mode the menu opens on. Each press is
  # followed until the mode's name changes (a busy machine's frames take seconds), and made again only
  # when it does not, as a press may come before the menu takes input; a key held longer would repeat.
  for _ in $(seq 1 6); do
    part_shot mode_before.png "$mode_part"
    stepped=0
    for _ in $(seq 1 5); do
      hold l
      for _ in $(seq 1 20); do
        part_shot mode_now.png "$mode_part"
        differs mode_now.png "$work/mode_before.png" && {
          stepped=1
          break
        }
        sleep 0.5
      done
      [ $stepped = 1 ] && break
    done
  done
  mode_mask tag_mode.png
  matches tag_mode.png || fail "L on the mode menu did not step the mode line to TAG"

  # ---- the match: its banner waits for A; after the information page, play
  banner_to_play "the tag's match"
  radar_drawn || fail "the tag's match never showed play's radar"

  # ---- the stick, where no side fights the player's vehicle: with no key held the vehicle stands and
  # the view with it; held ahead (W) it drives and the view follows it over the ground, held left (A)
  # it turns and the view swings round
  part_shot ground_still.png "$ground_part"
  sleep 3
  part_shot ground_later.png "$ground_part"
  differs ground_later.png "$work/ground_still.png" && fail "the view moved while no key was held"
  hold_until_changed w "$ground_part" || fail "holding W (the stick up) did not move the view"
  cp "$work/held_now.png" "$work/ground_driven.png"
  hold_until_changed a "$ground_part" || fail "holding A (the stick left) did not turn the view"
  cp "$work/held_now.png" "$work/ground_turned.png"

  # ---- its end: the tag's team vehicle reaches its zone some forty seconds into play, no key held,
  # and the result pages replace the HUD
  ended=0
  for _ in $(seq 1 150); do
    radar_drawn || {
      ended=1
      break
    }
    sleep 1
  done
  [ $ended = 1 ] || fail "the tag's match did not end within two and a half minutes of play"
  shown=0
  for _ in $(seq 1 30); do
    result_shown && {
      shown=1
      break
    }
    sleep 1
  done
  [ $shown = 1 ] || fail "the tag's end did not show the result pages"

  # ---- A on the result page: the front end's title again
  hold_until_changed space
  convert "$goldens/game_title.png" -crop "$title_part" +repage "$work/title_page.png"
  settle_by part_shot game_title_again.png "$work/title_page.png" "$title_part"
  "$picture_check" "$work/game_title_again.png" "$work/title_page.png" ||
    fail "A on the result page did not go back to the title"
  kill -0 $pid 2>/dev/null || fail "the program ended during the match"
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
echo "program tag test passed"
