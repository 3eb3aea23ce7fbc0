#!/usr/bin/env bash
# The HUD of a one-player match in the real program, on the project's synthetic cartridge, in windows
# of 16:9, 21:9 and 4:3 on a virtual X screen with a window manager (openbox): the Graphics tab's
# stored settings (graphics.json, as a user's earlier run leaves them) widen the picture to the window
# (Aspect Ratio Expand) and place the HUD at the window's edges (HUD Placement Expand). At each size
# the HUD's two item icons, the red one beside the radar at the bottom left and the yellow one of the
# status at the top right, are shown whole inside the window: discs as wide as they are tall. The
# window is resized as a user drags its edge; the Cheats tab's stored Invincibility keeps the
# player's vehicle, and so its HUD, through the computer sides' fire.
# Usage: program_hud_test.sh <harrowmark> <make_test_rom> <picture_check>
set -uo pipefail
program=$(realpath "$1")
make_rom=$(realpath "$2")
picture_check=$(realpath "$3")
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
echo '{"ar_option": "Expand", "hr_option": "Expand"}' >graphics.json
echo '{"invincibility": true}' >cheats.json

# The window's client area as it is now, whole.
window_shot() {  # name
  end_if_crashed
  local geometry x y
  x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  import -window root ppm:- | convert - -crop "${geometry}+${x}+${y}" +repage "$work/$1"
}
# The width, height and left edge of the pixels of COLOUR (an fx test) in a part of a picture, "0 0 0"
# for none.
extent() {  # picture geometry colour
  convert "$work/$1" -crop "$2" +repage -fx "$3" -threshold 50% -format "%@" info: 2>/dev/null |
    awk -F'[x+]' '{ if ($1 > 0 && $1 < 10000) print $1, $2, $3; else print 0, 0, 0 }'
}
red='r > 0.6 && g < 0.35 && b < 0.35'
yellow='r > 0.7 && g > 0.55 && b < 0.4'
# True while the match shows its HUD: the hit-point bar's white at the top left.
hud_drawn() {
  window_shot hud_now.png
  [ "$(convert "$work/hud_now.png" -crop 240x40+0+56 +repage -colorspace gray -threshold 80% \
    -format "%[fx:mean>0.2]" info:)" = 1 ]
}
# Both icons whole in the window of WIDTH, once it shows so: each disc as wide as it is tall (36
# pixels), none cut by the window's edge.
icons_whole() {  # name width
  for _ in $(seq 1 10); do
    window_shot "$1"
    read -r red_width red_height red_x <<<"$(extent "$1" "240x120+0+570" "$red")"
    read -r yellow_width yellow_height yellow_x <<<"$(extent "$1" "240x120+$(($2 - 240))+90" "$yellow")"
    [ "$red_height" -ge 30 ] && [ "$red_width" -ge $((red_height - 2)) ] && [ "$yellow_height" -ge 30 ] &&
      [ "$yellow_width" -ge $((yellow_height - 2)) ] && return 0
    sleep 1
  done
  echo "  red icon ${red_width}x$red_height from x $red_x, yellow icon ${yellow_width}x$yellow_height" \
    "to $((yellow_x + yellow_width)) of the last 240 pixels"
  return 1
}

xdotool mousemove 0 0
"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  wait_until_drawn || fail "the window drew nothing within two minutes"
  hold_until_changed Return || fail "Start on the title screen changed nothing"
  sleep 3
  hold_until_changed space || fail "A on the mode menu changed nothing"
  sleep 3
  hold_until_changed space || fail "A on the banner changed nothing"
  for _ in $(seq 1 60); do
    hud_drawn && break
    sleep 1
  done
  hud_drawn || fail "the match's HUD never showed"
  for size in 1280x720 1680x720 960x720; do
    width=${size%x*}
    if [ "$size" != 1280x720 ]; then
      xdotool windowsize --sync "$window" "$width" 720 2>/dev/null || xdotool windowsize "$window" "$width" 720
      sleep 3
    fi
    got=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$got" = "$size" ] || { fail "the window is $got, not $size"; continue; }
    icons_whole "hud_$size.png" "$width" || fail "at $size the HUD's icons are not whole inside the window"
  done
  kill -TERM $pid 2>/dev/null
  wait_for_end
fi
kill -KILL $pid 2>/dev/null

[ -f crash_log.txt ] && fail "the game crashed: $(head -n 4 crash_log.txt | tr '\n' ' ')"
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"
if [ $failures -ne 0 ]; then
  echo "--- stderr"; tail -n 20 stderr.txt
  exit 1
fi
echo "program HUD test passed"
