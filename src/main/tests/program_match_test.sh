#!/usr/bin/env bash
# A one-player match in the real program, on the project's synthetic cartridge (make_test_rom writes
# it, stored in the application folder and started with --game), played with the default keyboard
# bindings on a virtual X screen with a window manager (openbox), portable mode and SDL's disk audio:
# - Return (Start) on the title opens the mode menu and Space (A) starts the match the menu's settings
#   name, with player 1 at the first pad: the opening pages show and the banner waits for A;
# - after them the window shows the match: the HUD's counts and the radar with the player's blip, and
#   the view by its parts matches its reviewed goldens (the vehicle where the camera puts it, the HUD's
#   bar and counts, the radar, the ground); R moves the camera to its other mount, whose view fails
#   them, and R again brings it back;
# - with no key held the ground beside the player's vehicle stands still, and held ahead (W, the stick
#   up) the vehicle drives and the view, which follows it, moves over the ground; the Cheats tab's
#   Invincibility, stored by an earlier run, keeps the vehicle through the computer sides' fire;
# - Return (Start) in play opens the pause menu, and Return again takes its first line (resume);
# - the sounds of play reach the disk output: an enabled sound pack's tone replaces the effects
#   bank's one sound, and it is heard in the output written in play, no page open.
# Pictures are compared with reviewed goldens by the program tests' picture rule (picture_check); a
# missing golden fails the test, and its picture is kept in the scratch folder that the failure names,
# for someone to look at before it is committed. The goldens of play show what the cartridge's models
# hold: once they change, delete match_*.png, run the test, and review the pictures it keeps.
# Usage: program_match_test.sh <harrowmark> <make_test_rom> <picture_check> <golden folder>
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
# A sound pack, enabled, whose 3 kHz tone replaces the effects bank's first sound, which every effect of
# the cartridge plays, 7 semitones up: heard at 3000 x 2^(7/12) = 4494 Hz.
mkdir -p "$work/tone/sfx" mods
sox -n -r 22050 -b 16 -c 1 "$work/tone/sfx/BANK_00_INSTR_0000.wav" synth 0.3 sine 3000 vol 0.5 ||
  fail "sox could not write the pack's sample"
echo '{}' >"$work/tone/hmcf_audio.json"
(cd "$work/tone" && zip -q -r "$work/app/mods/tone.zip" sfx hmcf_audio.json) || fail "zip failed"
echo '{"enabled_mods": ["tone"], "mod_order": ["tone"], "latest_game_mode": ""}' >mods.json
# The Cheats tab's Invincibility, turned on as a user would have in an earlier run: the computer sides'
# fire takes a player's vehicle within seconds, on a loaded machine often before a step that watches it
# has ended, and the steps below are about the keys, the view and the pages, not about the fight.
echo '{"invincibility": true}' >cheats.json

# The RMS amplitude around the tone (4.3 to 4.7 kHz) of the disk output's bytes FROM to TO (stereo
# 32-bit floats at the cartridge's 22,050 Hz); silence measures below 0.00001.
tone_rms() {
  tail -c +$(($1 + 1)) "$work/audio.raw" | head -c $(($2 - $1)) |
    sox -t raw -e floating-point -b 32 -c 2 -r 22050 - -n sinc 4300-4700 stat 2>&1 |
    awk '/RMS +amplitude/ {print $3}'
}
above() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }
audio_bytes() { stat -c %s "$work/audio.raw" 2>/dev/null || echo 0; }

# The radar's corner of the half-size picture, with the player's blip and the HUD's count beside it
# (the radar at the left edge): judged alone, as the HUD's few glyphs change fewer pixels of the
# whole window than the picture rule's share, and by how much of it its near-white lines and glyphs
# light, since the level drawn behind it moves with the vehicle, the blips move on the map, and the
# player's colour is the side's that the match start's shuffle gives the player.
radar_mask() { bright_mask "$1" "$radar_part"; }
# The pause menu's panel, as a mask of its texts: the level shows through the panel, wherever the
# vehicle stood when play was paused.
pause_part="240x145+200+120"
# True when the lower half of a picture is mostly the level's green ground, which a black, a grey or
# a frozen page's picture is not.
level_drawn() {  # name
  [ "$(convert "$work/$1" -crop 640x180+0+180 +repage -format "%[fx:mean.g-mean.r>0.1 && mean.g-mean.b>0.1]" info:)" = 1 ]
}

# The ground left of the player's vehicle, between the horizon and the radar's corner: with no key
# held it stands, the vehicle standing and the camera behind it; driven, the ground moves under the
# view. Taken quickly (the screen's grab cropped in memory, not the whole screen written first), as a
# hit of the computer sides' fire, which comes within seconds, pushes the vehicle.
ground_part="80x130+165+105"
ground_shot() {  # name
  import -window root ppm:- | convert - -crop "1280x720+${win_x}+${win_y}" +repage -resize 50% \
    -crop "$ground_part" +repage "$work/$1"
}
# True while the player has a vehicle: the HUD's bar of its hit points lights at the top left. Once it
# is lost the bar goes, and its wreck's camera drifts on its own.
health_part="120x20+0+28"
alive() {
  bright_mask health_now.png "$health_part"
  [ "$(convert "$work/health_now.png" -format "%[fx:mean>0.02]" info:)" = 1 ]
}
# The span the stick's key is held, right after the ground stood still for a second with no key held:
# a driven vehicle changes a fifth of the ground within it even on a loaded machine.
stick_seconds=4

xdotool mousemove 0 0
"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  # ---- the title, the menu and the match's opening pages; the banner waits for A, a player being at
  # the pad
  title_to_play
  played=$(audio_bytes)
  shot match_whole.png
  drawn match_whole.png || fail "the match draws nothing: its picture has a few colours at most"
  level_drawn match_whole.png || fail "the match's view does not show the level's ground"
  # The computer sides' fire may take the vehicle before long, and the HUD with it: the part is taken
  # once play has drawn.
  sleep 2
  radar_mask match_view.png
  # The radar's frame, a few pixels wide round the map, and the HUD's glyphs: a few hundredths of the
  # corner, more than a black window's or the level's ground's none, less than a white page's all.
  lit=$(convert "$work/match_view.png" -format "%[fx:mean]" info:)
  awk -v m="$lit" 'BEGIN { exit !(m >= 0.02 && m <= 0.2) }' ||
    fail "after the opening pages the window does not show the match's radar (lit share $lit of its corner)"

  # ---- the view of play by its parts, against reviewed goldens: the player's vehicle where the camera
  # puts it on the ground, the HUD's bar and counts, the radar
  settle_view match_view match_view
  view_matches match_view match_view ||
    fail "the view of play does not show the player's vehicle, the HUD and the radar as its goldens do"
  # ---- R moves the camera to its other mount, whose view fails the goldens; R again brings it back.
  # Before the stick, which drives the vehicle away from its start, where the goldens were taken; the
  # camera is given a moment to come to rest after.
  mount_try match_view
  case $? in
    0) ;;
    1) fail "R did not move the camera to its other mount: the view still matches its goldens" ;;
    2) fail "R again did not bring the camera back to its first mount" ;;
    *) fail "the player's vehicle was lost with the Invincibility cheat on, while the camera's mount changed" ;;
  esac
  sleep 3

  # ---- the stick: with no key held the view stands; held ahead (W), the vehicle drives and the view
  # follows it over the ground. The vehicle cannot be destroyed, but a hit pushes it, and one that was
  # lost all the same (the cheat not taken) is replaced: each try is judged only when the vehicle lived
  # through it and its ground stood just before the key went down (a camera settling behind the vehicle,
  # or a pushed vehicle coasting, is waited out for up to ten seconds).
  win_x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  win_y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  stick=untried lost=0
  for try in 1 2 3 4; do
    # A vehicle lost, the player gets the next one, whose camera takes a moment to come behind it.
    if ! alive; then
      for _ in $(seq 1 60); do
        alive && break
        sleep 1
      done
      sleep 2
    fi
    if ! ground_stands ground_shot 10; then
      echo "the stick, try $try: the ground did not stand with no key held ($idle % of it changed in its last second)"
      stick=restless
      continue
    fi
    alive || { echo "the stick, try $try: the vehicle was lost with no key held"; lost=1; continue; }
    ground_shot ground_before.png
    activate "$window"
    xdotool keydown w
    end=$((SECONDS + stick_seconds))
    moved=0
    while :; do
      ground_shot ground_driven.png
      drive=$(changed_share ground_driven.png ground_before.png)
      below "$drive" 20 || { moved=1; break; }
      [ $SECONDS -ge $end ] && break
    done
    xdotool keyup w
    alive || { echo "the stick, try $try: the vehicle was lost with W held"; lost=1; continue; }
    [ $moved = 1 ] && stick=drove || stick=stood
    break
  done
  case $stick in
    drove) echo "the stick: $drive % of the ground changed with W held, $idle % with no key held" ;;
    stood) fail "holding W (the stick up) did not move the view over the ground ($drive % of it changed)" ;;
    restless) fail "the view over the ground moved with no key held in every try the vehicle lived through" ;;
    *) fail "the player's vehicle was lost before each try of the stick ended" ;;
  esac
  [ $lost = 0 ] || fail "the player's vehicle was lost with the Invincibility cheat on"

  # The sounds of play so far, no page open.
  sleep 2
  driven=$(audio_bytes)

  # ---- Start opens the pause menu; Return again resumes
  hold_until_changed Return
  sleep 3
  bright_mask match_pause.png "$pause_part"
  matches match_pause.png || fail "Start in play did not open the pause menu"
  hold_until_changed Return
  sleep 2
  bright_mask match_resumed.png "$pause_part"
  differs match_resumed.png "$goldens/match_pause.png" || fail "Return on the pause menu's Resume did not close it"
  kill -0 $pid 2>/dev/null || fail "the program ended during the match"
  kill -TERM $pid 2>/dev/null
  wait_for_end
fi
kill -KILL $pid 2>/dev/null

# ---- the sounds of play: the pack's tone in what the output took in play
if [ -z "${played:-}" ] || [ -z "${driven:-}" ] || [ "$driven" -le "$played" ]; then
  fail "the program wrote no audio during play"
else
  tone=$(tone_rms "$played" "$driven")
  above "$tone" 0.0005 || fail "no sound of play is in the disk output (RMS $tone around 4.5 kHz)"
fi
grep -qx "Sound pack tone: 1 effects replaced." stdout.txt || fail "the sound pack was not applied"

[ -f crash_log.txt ] && fail "the game crashed: $(head -n 4 crash_log.txt | tr '\n' ' ')"
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; tail -n 40 stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program match test passed"
