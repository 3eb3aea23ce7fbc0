#!/usr/bin/env bash
# A one-player match in the real program as it is played without cheats, on the project's synthetic
# cartridge (make_test_rom writes it, stored in the application folder and started with --game), with
# the default keyboard bindings on a virtual X screen with a window manager (openbox) and portable mode:
# - the stick: held ahead (W) the view moves over the ground, where with no key held it stood just
#   before, and no hit (which shortens the HUD's bar) pushed the vehicle meanwhile;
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

# A part of the half-size picture, taken quickly (the screen's grab cropped in memory, not the whole
# screen written first): a vehicle lives some ten seconds under fire on a loaded machine, where a whole
# view_shot takes a few.
grab() {  # name geometry
  import -window root ppm:- | convert - -crop "1280x720+${win_x}+${win_y}" +repage -resize 50% \
    -crop "$2" +repage "$work/$1"
}
# The ground left of the player's vehicle, between the horizon and the radar's corner.
ground_part="80x130+165+105"
# The share (in percent) of a part's pixels that changed between two shots.
# Whether the ground moved over a span of three seconds: shots a second and a half apart, each against
# the first, the ground moved when a fifth of the part or more changed. Against the first, not the one
# before: on a loaded machine the game draws few frames a second, and a driven vehicle moves slowly.
moved_over_span() {  # name
  local step
  grab "$1_0.png" "$ground_part"
  for step in 1 2; do
    sleep 1.5
    grab "$1_$step.png" "$ground_part"
    below "$(changed_share "$1_$step.png" "$1_0.png")" 20 || return 0
  done
  return 1
}
# The ground's part of a quick grab.
grab_ground() { grab "$1" "$ground_part"; }
# True while the player has a vehicle: the HUD's bar of its hit points lit (as view_shot's mask has
# it); `bar` is then its lit share of the full bar's. A bar lit and shorter than the golden's full one
# (a tenth or more, or failing the picture rule against it) is a hit, noted in `hit`: it can come at
# any step, and every look at the bar counts.
health_part="120x20+0+28"
hit=0
bar=0
alive() {
  local lit
  grab bar_now.png "$health_part"
  convert "$work/bar_now.png" -fx "min(min(r,g),b)>0.7" -colorspace gray "$work/bar_now.png"
  lit=$(convert "$work/bar_now.png" -format "%[fx:mean]" info:)
  below "$lit" 0.02 && return 1
  bar=$(awk -v a="$lit" -v b="$full_bar" 'BEGIN {print a / b}')
  below "$bar" 0.9 && hit=1
  "$picture_check" "$work/bar_now.png" "$work/bar_golden.png" >/dev/null 2>&1 || hit=1
  return 0
}
# Waits up to 90 s for a player's vehicle, then for its camera to come behind it; fails when none
# came. The vehicle choice between two vehicles takes half a minute on a loaded machine, and once the
# player's vehicles are all lost the match ends.
wait_for_vehicle() {
  for _ in $(seq 1 90); do
    if alive; then
      sleep 3
      return 0
    fi
    sleep 1
  done
  return 1
}

xdotool mousemove 0 0
"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
# The computer sides' fire takes a vehicle in some ten seconds on a loaded machine, and the player has
# five: each step is as short as it can be judged in; the stick, which needs the vehicle longest, comes
# first, at each vehicle's start, and the C buttons take the vehicle it leaves.
if ! window=$(wait_for_window); then
  fail "no window"
else
  win_x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  win_y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  title_to_play
  play_from=$SECONDS

  convert "$goldens/match_view_hud.png" -crop "$bar_part" +repage "$work/bar_golden.png"
  full_bar=$(convert "$work/bar_golden.png" -format "%[fx:mean]" info:)
  wait_for_vehicle

  # ---- the stick, judged where a push cannot pass it: the ground stands over a step with no key held
  # (the camera has come to rest behind a standing vehicle), and then moves with W held while the HUD's
  # bar keeps its length: a push comes with a hit, which shortens it. A vehicle lost or hit meanwhile
  # spoils the try. One that stood with W held may have driven into a block in an earlier try, or been
  # rammed: it backs off (S, not judged) and tries again. The best try counts.
  stick=untried
  for try in 1 2 3 4 5; do
    alive || wait_for_vehicle || break
    if ! ground_stands grab_ground 20; then
      echo "the stick, try $try: the ground did not stand with no key held"
      [ $stick = stood ] || stick=restless
      continue
    fi
    alive || { echo "the stick, try $try: the vehicle was lost"; continue; }
    before=$bar
    activate "$window"
    xdotool keydown w
    sleep 1
    moved_over_span ground_driven && drive=moved || drive=stood
    xdotool keyup w
    alive || { echo "the stick, try $try: the vehicle was lost"; continue; }
    if awk -v a="$before" -v b="$bar" 'BEGIN {exit !(a - b > 0.03 || b - a > 0.03)}'; then
      echo "the stick, try $try: a hit (the bar from $before to $bar of the full one) spoiled the span with W held"
      continue
    fi
    if [ $drive = moved ]; then
      stick=drove
      break
    fi
    echo "the stick, try $try: the ground stood with W held"
    stick=stood
    shot "stick_stood_$try.png"
    xdotool keydown s
    sleep 2
    xdotool keyup s
    sleep 1
  done
  case $stick in
    drove) echo "the stick, try $try: the ground moved with W held" ;;
    stood) fail "holding W (the stick up) did not move the view over the ground in any try" ;;
    restless) fail "the view over the ground did not stand with no key held in any try" ;;
    *) fail "the player's vehicle was lost or hit before each try of the stick ended" ;;
  esac

  # ---- the computer sides' fire hits the vehicle: its bar falls, the vehicle still there (seen during
  # the stick's tries, most often). Every computer side makes for the player's vehicle (players are
  # their first targets), crawling at the cartridge's speed, and fires once within some 1,500 units of
  # it: from the start the match's shuffle gives most often the first hit comes in some 20 s, from
  # the farthest corner in some three minutes of the game's time (197 s in one of twelve runs of the
  # optimised build). The player waits where it is: its own vehicle crawls as theirs do, and a drive
  # of its own takes it no nearer. The wait is counted from the start of play, four minutes and a
  # half for the farthest start on a loaded machine.
  end=$((play_from + 270))
  while [ $hit = 0 ] && [ $SECONDS -lt $end ]; do
    alive || wait_for_vehicle || break
    sleep 1
  done
  [ $hit = 1 ] || fail "no hit of the computer sides' fire lowered the HUD's bar within four and a half minutes of play"

  # ---- the four arrow keys (the C buttons) held give the vehicle up, if the fire has not taken it
  # first: the bar goes, and the view without the vehicle fails the goldens. (On a loaded machine the
  # fire takes a vehicle within seconds of its first hits: which of the two took it is not told apart
  # here.)
  given_up=0
  if ! alive && ! wait_for_vehicle; then
    fail "the match left the player no vehicle to give up"
  else
    activate "$window"
    xdotool keydown Up Down Left Right
    held=$SECONDS
    for _ in $(seq 1 20); do
      alive || break
      sleep 0.5
    done
    xdotool keyup Up Down Left Right
    if alive; then
      fail "the four arrow keys held did not give the vehicle up (its bar is still lit)"
    else
      echo "the four arrow keys held: the vehicle went within $((SECONDS - held)) s"
      given_up=1
      view_shot match_lost
      view_matches match_lost match_view quiet && fail "the view without the player's vehicle matches the view's goldens"
    fi
  fi

  # ---- A (Space) chooses the next vehicle on the vehicle choice, which opens a moment after the loss,
  # and play goes on with it. (The choice picks a vehicle by itself too once its time is up, and the
  # window shows no ring of vehicles while it is open: A's own effect is not told apart here.) Each
  # press is held for a second: a frame on a loaded machine can outlast a quarter of a second, and a
  # press held through no frame is not seen.
  if [ $given_up = 1 ]; then
    lost=$SECONDS
    for _ in $(seq 1 40); do
      alive && break
      activate "$window"
      xdotool keydown space
      sleep 1
      xdotool keyup space
      sleep 0.5
    done
    echo "the next vehicle came $((SECONDS - lost)) s after the loss"
    settle_view match_next match_view
    view_matches match_next match_view ||
      fail "after A on the vehicle choice play did not go on with a new vehicle behind the camera"
  fi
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
