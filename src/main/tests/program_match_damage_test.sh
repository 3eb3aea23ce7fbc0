#!/usr/bin/env bash
# A one-player match in the real program as it is played without cheats, on the project's synthetic
# cartridge (make_test_rom writes it, stored in the application folder and started with --game), with
# the default keyboard bindings on a virtual X screen with a window manager (openbox) and portable mode:
# - the stick: held ahead (W) the view moves over the ground at every step of the span, where with no
#   key held over the same span it stands (a hit's push moves it once, not at every step);
# - the computer sides' fire hits the vehicle: the HUD's bar falls;
# - the four arrow keys (the C buttons) held give the vehicle up, if the fire has not taken it: the bar
#   goes and the vehicle's view with it;
# - A (Space) on the vehicle choice that follows takes the next vehicle, and play goes on with it: its
#   view matches the view's reviewed goldens (the vehicle where the camera puts it, the HUD's bar,
#   counts and radar). (The choice picks a vehicle by itself too once its time is up, and
#   the window shows no ring of vehicles while it is open: A's own effect is not told apart here.)
# Pictures are compared with reviewed goldens by the program tests' picture rule (picture_check); a
# missing golden fails the test, and its picture is kept in the scratch folder that the failure names,
# for someone to look at before it is committed.
# Not yet in the suite: on a loaded machine its steps outlast the player's vehicles (each lives some twenty
# seconds under fire), and the stick's tries each lose theirs; run it by hand.
# Usage: program_match_damage_test.sh <harrowmark> <make_test_rom> <picture_check> <golden folder>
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
export SDL_AUDIODRIVER=dummy
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
cp "$work/roms/cartridge.z64" hmcf.n64.us.1.0.z64

# True when the radar's corner shows its lines: play, no page over it.
radar_part="160x90+0+240"
radar_drawn() {
  bright_mask radar_now.png "$radar_part"
  [ "$(convert "$work/radar_now.png" -format "%[fx:mean>0.005]" info:)" = 1 ]
}
# The ground left of the player's vehicle, between the horizon and the radar's corner, taken quickly
# (the screen's grab cropped in memory, not the whole screen written first).
ground_part="80x130+165+105"
ground_shot() {  # name
  import -window root ppm:- | convert - -crop "1280x720+${win_x}+${win_y}" +repage -resize 50% \
    -crop "$ground_part" +repage "$work/$1"
}
# The share (in percent) of a part's pixels that changed between two shots.
changed_share() {  # name other
  "$picture_check" --share "$work/$1" "$work/$2" 2>&1 |
    awk '/% of the pixels differ/ {sub("%", "", $2); print $2; exit} END {if (NR == 0) print 0}'
}
below() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a < b)}'; }
# Steps of the ground over a span: shots a second and a half apart, and how many of the steps between
# them moved the ground (a fifth of the part or more). A driven vehicle moves it at every step; a
# standing one, pushed by a hit, at one step, as it slides to a stop.
ground_steps=3
moving_steps() {  # name
  local moved=0 step
  ground_shot "$1_0.png"
  for step in $(seq 1 "$ground_steps"); do
    sleep 1.5
    ground_shot "$1_$step.png"
    below "$(changed_share "$1_$step.png" "$1_$((step - 1)).png")" 20 || moved=$((moved + 1))
  done
  echo $moved
}
# True while the player has a vehicle: its bar lit.
alive() { alive_shot alive_now; }
# Waits up to 60 s for the player's vehicle: its bar lit and the view matching the goldens.
wait_for_vehicle() {
  for _ in $(seq 1 60); do
    alive_shot vehicle_now && break
    sleep 1
  done
  settle_view "$1" match_view
}

xdotool mousemove 0 0
"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
# The computer sides' fire takes a vehicle in some twenty seconds, and after a few the match is lost:
# each step is as short as it can be judged in, and the stick, which needs the vehicle longest, comes
# first.
if ! window=$(wait_for_window); then
  fail "no window"
else
  win_x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  win_y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  wait_until_drawn || fail "the window drew nothing within two minutes"
  settle game_title.png
  matches game_title.png || fail "--game did not start the cartridge on its title screen"
  hold_until_changed Return
  settle game_menu.png
  matches game_menu.png || fail "Start on the title screen did not open the mode menu"
  hold_until_changed space
  settle_mask match_banner.png "$banner_part"
  matches match_banner.png || fail "the match did not show the banner that waits for A"
  hold_until_changed space
  # The information page, which ends by itself after ten seconds; then play.
  for _ in $(seq 1 60); do
    radar_drawn && break
    sleep 1
  done

  convert "$goldens/match_view_hud.png" -crop "$bar_part" +repage "$work/bar_golden.png"

  # ---- the stick, judged where a push cannot pass it: over the same span the ground moves at every
  # step with W held, and at one step at most with no key held. A vehicle lost meanwhile spoils the
  # try, and the next vehicle tries again.
  stick=untried
  for try in 1 2 3; do
    alive || wait_for_vehicle match_stick
    idle=$(moving_steps ground_idle)
    activate "$window"
    xdotool keydown w
    sleep 1
    drive=$(moving_steps ground_driven)
    xdotool keyup w
    alive || { echo "the stick, try $try: the vehicle was lost"; continue; }
    if [ "$idle" -gt 1 ]; then
      echo "the stick, try $try: the ground moved at $idle of $ground_steps steps with no key held"
      stick=restless
      continue
    fi
    [ "$drive" -eq "$ground_steps" ] && stick=drove || stick=stood
    break
  done
  case $stick in
    drove) ;;
    stood) fail "holding W (the stick up) did not move the view over the ground at every step ($drive of $ground_steps)" ;;
    restless) fail "the view over the ground moved with no key held in every try" ;;
    *) fail "the player's vehicle was lost before each try of the stick ended" ;;
  esac

  # ---- the computer sides' fire hits the vehicle: its bar falls, the vehicle still there
  hit=0
  for _ in $(seq 1 40); do
    view_shot match_hit
    bar_of match_hit bar_hit.png
    if bar_lit bar_hit.png && ! "$picture_check" "$work/bar_hit.png" "$work/bar_golden.png" >/dev/null 2>&1; then
      hit=1
      break
    fi
    sleep 1
  done
  [ $hit = 1 ] || fail "no hit of the computer sides' fire lowered the HUD's bar within 40 tries"

  # ---- the four arrow keys (the C buttons) held give the vehicle up, if the fire has not taken it yet:
  # the bar goes, and the view without the vehicle fails the goldens
  activate "$window"
  xdotool keydown Up Down Left Right
  for _ in $(seq 1 30); do
    alive || break
    sleep 1
  done
  xdotool keyup Up Down Left Right
  if alive; then
    fail "the four arrow keys held did not give the vehicle up (its bar is still lit)"
  else
    view_shot match_lost
    view_matches match_lost match_view quiet && fail "the view without the player's vehicle matches the view's goldens"
  fi

  # ---- A (Space) chooses the next vehicle, and play goes on with it
  sleep 3
  hold space
  hold space
  wait_for_vehicle match_next
  view_matches match_next match_view ||
    fail "after A on the vehicle choice play did not go on with a new vehicle behind the camera"
fi
kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null
wait_for_end
kill -KILL "$pid" 2>/dev/null

[ -f crash_log.txt ] && fail "the game crashed: $(head -n 4 crash_log.txt | tr '\n' ' ')"
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; tail -n 40 stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program match damage test passed"
