#!/usr/bin/env bash
# The settings menu as a user meets it, on a virtual X screen with a window manager (openbox), keys and
# clicks sent with xdotool, with the stand-in game running (Escape opens the menu only during a game):
# - a first start writes general.json, graphics.json (its downsampling factor as a number) and sound.json;
# - Escape opens the settings on General; a key changes Rumble Strength, and closing the menu stores it;
# - the Graphics tab offers no MSAA on this device and holds None, what is in force; a resolution chosen
#   there with the keys is stored by the Apply key (F);
#   leaving the tab with a change not applied asks first, the first Return after the click that asked
#   presses the focused Discard, and Discard keeps the stored value;
# - leaving the Controls tab writes controls.json;
# - after a restart the stored values are still there and the General page shows them again;
# - the Graphics page, longer than the window, scrolls with the wheel, its scroll bar and the keyboard's
#   focus, and stays where it was left; the Controls page follows the focus too;
# - an Apply after F11 made the window full screen for the session keeps the stored window mode.
# Usage: program_settings_test.sh <path to harrowmark_stand_in>
set -uo pipefail
stand_in=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$stand_in"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; [ -n "${HM_KEEP:-}" ] && cp "$work"/*.png "$HM_KEEP"; rm -rf "$work"' EXIT
cd "$work"
# Portable mode keeps the program's files in this folder instead of the user's.
touch portable.txt
export SDL_AUDIODRIVER=dummy
# shellcheck source=program_common.sh
. "$here/program_common.sh"
alive() { kill -0 "$1" 2>/dev/null; }
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"; }
press() {
  activate "$window"
  xdotool key "$1"
  sleep 1.5
}
# Clicks at a point of the window's 1280 x 720 picture.
click() {
  activate "$window"
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.5
  xdotool click 1
  # A new page is built and laid out at the next frames; a loaded machine draws slowly.
  sleep 3
}
# A keyboard user's click: the pointer moved and pressed in one go, so that one frame sees both.
click_at_once() {
  activate "$window"
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 3
}
# The window's picture, cropped to WxH+X+Y relative to the window.
shot() {
  local pos x y
  pos=$(xdotool getwindowgeometry "$window" | awk '/Position/ {print $2}')
  x=${pos%,*}; y=${pos#*,}
  import -window root "$work/root.png"
  local w=${1%%x*} rest=${1#*x}
  local h=${rest%%+*} offs=${rest#*+}
  local ox=${offs%%+*} oy=${offs#*+}
  convert "$work/root.png" -crop "${w}x${h}+$((x + ox))+$((y + oy))" +repage "$2"
}
pixels_apart() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
differs() { [ "$(pixels_apart "$1" "$2")" -gt "${3:-50}" ]; }
stored() { jq -r "$2" "$1" 2>/dev/null; }
# Waits up to 10 s for a stored value (a loaded machine draws slowly).
stored_becomes() {
  for _ in $(seq 1 50); do
    [ "$(stored "$1" "$2")" = "$3" ] && return 0
    sleep 0.2
  done
  return 1
}
start() {
  "$stand_in" --game standin >>stdout.txt 2>>stderr.txt &
  pid=$!
  window=$(wait_for_window) || return 1
  # The first frames take a moment on a CPU renderer.
  sleep 3
}
stop() {
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# Where the menu's parts are in the 1280 x 720 window.
tab_general="115 68"
tab_graphics="269 68"
tab_controls="427 68"
# Rumble Strength and Joystick Deadzone on the General page.
general_rows=560x120+42+80
# The list of options (or of mappings) on the left of a page, and its scroll bar's x.
page_list=580x500+44+96
scroll_bar_x=629
# The pointer over the options, right of their choices, and the wheel turned by N notches (4 up, 5 down).
# The option under the pointer fills the description beside the list, and the page is laid out again.
wheel() {
  activate "$window"
  xdotool mousemove --window "$window" 500 300
  sleep 0.5
  for _ in $(seq 1 "$2"); do xdotool click "$1"; done
  sleep 2
}
# The Down key N times, at the pace of a user who watches the focus move.
downs() {
  activate "$window"
  for _ in $(seq 1 "$1"); do
    xdotool key Down
    sleep 0.6
  done
  sleep 1.5
}

python3 - <<'PY'
rom = bytearray(0x200000)
rom[0:4] = bytes([0x80, 0x37, 0x12, 0x40])
rom[0x20:0x20 + 17] = b"HarrowmarkStandIn"
open("standin.n64.z64", "wb").write(rom)
PY

# ---- a first start
if ! start; then
  fail "no window"
else
  for f in general.json graphics.json sound.json; do
    jq -e . "$f" >/dev/null 2>&1 || fail "a first start wrote no readable $f"
  done
  [ "$(stored graphics.json '.ds_option | type')" = number ] || fail "ds_option is not stored as a number"
  [ "$(stored general.json .rumble_strength)" = 25 ] || fail "rumble strength starts at $(stored general.json .rumble_strength)"
  [ "$(stored sound.json .main_volume)" = 100 ] || fail "main volume starts at $(stored sound.json .main_volume)"
  shot 1280x720+0+0 game.png
  shot "$general_rows" rows_default.png

  press Escape
  shot 1280x720+0+0 menu.png
  differs game.png menu.png 20000 || fail "Escape during a game opened no menu"
  # From the General tab down to Rumble Strength, one step up, and the menu closed again.
  press Down
  press Right
  press Escape
  shot 1280x720+0+0 closed.png
  differs menu.png closed.png 20000 || fail "Escape left the menu open"
  stored_becomes general.json .rumble_strength 26 ||
    fail "closing the menu stored rumble strength $(stored general.json .rumble_strength)"

  press Escape
  shot "$general_rows" rows_changed.png
  differs rows_default.png rows_changed.png || fail "the General page does not show the changed rumble strength"
  # shellcheck disable=SC2086
  click $tab_graphics
  shot 1280x720+0+0 graphics.png
  # Down to Resolution's choice (Auto), two to the left to Original, Return chooses it, F applies.
  press Down
  press Left
  press Left
  press Return
  [ "$(stored graphics.json .res_option)" = Auto ] || fail "choosing a resolution stored it before Apply"
  press f
  stored_becomes graphics.json .res_option Original ||
    fail "Apply stored the resolution $(stored graphics.json .res_option)"
  # No MSAA is in force on this device: the page shows None, and Apply stores what the page shows.
  [ "$(stored graphics.json .msaa_option)" = None ] ||
    fail "the Graphics page holds MSAA $(stored graphics.json .msaa_option) where none is in force"
  # A change not applied: leaving the tab asks first. The question, opened by a keyboard user's click (the
  # one that turns the UI to the mouse), has the focus on Discard, and the next Return presses it.
  press Right
  press Return
  shot 1280x720+0+0 pending.png
  # shellcheck disable=SC2086
  click_at_once $tab_general
  shot 1280x720+0+0 asked.png
  differs pending.png asked.png 20000 || fail "leaving Graphics with a pending change did not ask"
  press Return
  shot 1280x720+0+0 answered.png
  differs asked.png answered.png 20000 || fail "Return did not answer the question a click opened"
  [ "$(stored graphics.json .res_option)" = Original ] ||
    fail "Discard stored the resolution $(stored graphics.json .res_option)"
  # shellcheck disable=SC2086
  click $tab_controls
  rm -f controls.json
  # shellcheck disable=SC2086
  click $tab_general
  stored_becomes controls.json 'type' object || fail "leaving the Controls tab wrote no readable controls.json"
  alive "$pid" || fail "the program ended while the settings were used"
fi
stop

# ---- the next start
if ! start; then
  fail "no window at the second start"
else
  [ "$(stored general.json .rumble_strength)" = 26 ] || fail "a restart changed rumble strength"
  [ "$(stored graphics.json .res_option)" = Original ] || fail "a restart changed the resolution"
  press Escape
  shot "$general_rows" rows_restarted.png
  # The same values; only the focused slider's colour may differ (a slider's knob is about 100 pixels).
  differs rows_changed.png rows_restarted.png 300 && fail "after a restart the General page shows other values"

  # Far more notches than the page is long: it ends at its last option and stays there.
  # shellcheck disable=SC2086
  click $tab_graphics
  shot "$page_list" page_top.png
  wheel 5 30
  shot "$page_list" page_wheeled.png
  sleep 2
  shot "$page_list" page_wheeled_later.png
  differs page_top.png page_wheeled_later.png 5000 || fail "the wheel does not scroll the Graphics page"
  differs page_wheeled.png page_wheeled_later.png 300 && fail "the Graphics page sprang back after the wheel"
  wheel 4 30
  # The scroll bar's knob dragged from the top to below the window's edge: the same end as the wheel's.
  activate "$window"
  xdotool mousemove --window "$window" $scroll_bar_x 120
  sleep 0.5
  xdotool mousedown 1
  sleep 0.5
  xdotool mousemove --window "$window" $scroll_bar_x 400
  sleep 0.5
  xdotool mousemove --window "$window" $scroll_bar_x 700
  sleep 0.5
  xdotool mouseup 1
  sleep 2
  shot "$page_list" page_dragged.png
  differs page_wheeled_later.png page_dragged.png 300 && fail "dragging the scroll bar does not reach the page's end"
  wheel 4 30
  # The keys walk the focus down past the window's edge; the page follows it.
  downs 25
  shot "$page_list" page_keys.png
  differs page_top.png page_keys.png 5000 || fail "the Graphics page does not follow the keyboard's focus"
  # shellcheck disable=SC2086
  click $tab_controls
  shot "$page_list" controls_top.png
  downs 24
  shot "$page_list" controls_keys.png
  differs controls_top.png controls_keys.png 5000 || fail "the Controls page does not follow the keyboard's focus"

  # F11 makes the window full screen for this session only: an Apply that follows keeps the window mode.
  # shellcheck disable=SC2086
  click $tab_graphics
  press Down
  press Right
  press Return
  press F11
  sleep 2
  press f
  for _ in $(seq 1 50); do
    [ "$(stored graphics.json .res_option)" != Original ] && break
    sleep 0.2
  done
  [ "$(stored graphics.json .res_option)" != Original ] || fail "Apply after F11 stored no change"
  [ "$(stored graphics.json .wm_option)" = Windowed ] ||
    fail "Apply after F11 stored the window mode $(stored graphics.json .wm_option)"
fi
stop

# A sanitized build reports what it finds on stderr and goes on.
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stderr"; cat stderr.txt
  exit 1
fi
echo "program settings test passed"
