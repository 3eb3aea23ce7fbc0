#!/usr/bin/env bash
# The whole game in the real program, on the project's synthetic cartridge (make_test_rom writes it), on
# a virtual X screen with a window manager (openbox), portable mode and SDL's disk audio driver:
# - the cartridge is chosen in the launcher's file dialog and "Start Game" starts it;
# - the game's frames reach the window (Gfx Thread, render context, workload and present threads): the
#   cartridge's title screen shows where the launcher was, and a later picture has changed;
# - a texture pack installed in the launcher's mod menu (Install Mods, the file dialog) and switched on
#   in the mod menu during the game (Escape, the Mods tab, its toggle) replaces a glyph of the
#   cartridge's font in the next picture of the title, and switched off again gives the title back;
# - the front end answers the default keyboard bindings: Return (Start) on the title opens the mode menu,
#   D-pad right and left (L, J) change the mode, A (Space) starts a match with player 1 at the pad: its
#   banner waits for A, its information page ends by itself when its time is up, and the match draws
#   and goes on drawing;
# - the game's audio runs through the audio microcode to SDL: the disk output holds the cartridge's
#   music, and the effect Start plays sounds as an enabled sound pack replaced it;
# - a close request opens the quit prompt, Cancel goes back to the game, and confirming it (Left, then
#   Return on Quit) ends the program with status 0.
# Pictures are compared with reviewed goldens by the program tests' picture rule (picture_check); a
# missing golden fails the test, and its picture is kept in the scratch folder that the failure names,
# for someone to look at before it is committed.
# Usage: program_game_test.sh <harrowmark> <make_test_rom> <picture_check> <golden folder>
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
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
# The file dialog keeps its settings in memory: no session bus here.
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"

# Prints the RMS amplitude of the disk output (stereo 32-bit floats at the cartridge's 22,050 Hz) within
# a band of frequencies, LOW-HIGH in Hz.
band_rms() {
  sox -t raw -e floating-point -b 32 -c 2 -r 22050 "$work/audio.raw" -n sinc "$1" stat 2>&1 |
    awk '/RMS +amplitude/ {print $3}'
}
# True when the first number is above the second.
above() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
[ -f "$work/roms/cartridge.z64" ] || { echo "FAIL: make_test_rom wrote no cartridge.z64"; exit 1; }
# A sound pack, enabled, whose 3 kHz tone replaces the effects bank's first sound, which every effect of
# the cartridge plays, 7 semitones up: heard at 3000 x 2^(7/12) = 4494 Hz.
mkdir -p "$work/tone/sfx" mods
sox -n -r 22050 -b 16 -c 1 "$work/tone/sfx/BANK_00_INSTR_0000.wav" synth 0.3 sine 3000 vol 0.5 ||
  fail "sox could not write the pack's sample"
echo '{}' >"$work/tone/hmcf_audio.json"
(cd "$work/tone" && zip -q -r "$work/app/mods/tone.zip" sfx hmcf_audio.json) || fail "zip failed"
# A texture pack that replaces the font's "R": the 6 x 8 intensity tile the title's sprites load for
# that glyph is known to the texture cache by this hash of its bytes (current hash version; the name a
# dump of the title's textures gives it). A change to the cartridge's font changes the hash. The
# replacement is a plain red block, plain to see in place of every R.
mkdir "$work/glyphs"
convert -size 12x16 xc:'#ff2020' "PNG32:$work/glyphs/red.png" || fail "convert could not write the pack's image"
cat >"$work/glyphs/lumo.json" <<'JSON'
{"configuration": {"configurationVersion": 3, "hashVersion": 5},
 "textures": [{"path": "red", "hashes": {"lumo": "0747d803505b88d0"}, "operation": "stall"}]}
JSON
(cd "$work/glyphs" && zip -q "$work/glyphs.lmz" lumo.json red.png) || fail "zip failed"
# The pack is listed first once installed, so the mod menu opens with it selected.
cat >mods.json <<'JSON'
{"enabled_mods": ["tone"], "mod_order": ["glyphs", "tone"], "latest_game_mode": ""}
JSON
# Where the menus' parts are in the 1280 x 720 window: the launcher's Mods option once a ROM is stored
# and Change ROM shows (Start Game is at 640 255), the mod menu's Install Mods, the settings' Mods tab,
# and the selected mod's toggle.
mods_option="640 407"
install_mods="145 640"
tab_mods="935 68"
mod_toggle="478 576"
# Escape opens the settings on the game; the Mods tab (its golden: the pack's toggle as it is before the
# click); the pack's toggle, until the texture cache logs the line it leads to; Escape closes the
# settings again. Each step waits for what the last one leads to: a loaded machine's CPU renderer can
# take seconds for a frame, and a click that lands before its page shows goes to whatever shows there.
toggle_pack() {  # golden of the Mods tab, line the toggle leads to
  shot toggle_before.png
  press Escape
  wait_for_change toggle_before.png || { fail "Escape in the game did not open the settings"; return; }
  for _ in 1 2 3; do
    # shellcheck disable=SC2086
    click $tab_mods
    settle "$1"
    # Without a golden, `matches` fails and keeps the first picture for review.
    [ -f "$goldens/$1" ] || break
    "$picture_check" "$work/$1" "$goldens/$1" >/dev/null 2>&1 && break
  done
  matches "$1" || fail "the settings' Mods tab did not open"
  # shellcheck disable=SC2086
  click $mod_toggle
  wait_for_line stderr.txt "$2" 600 ||
    fail "the toggle did not lead to \"$2\": $(grep 'texture packs' stderr.txt)"
  press Escape
}
# Where a step changes too few pixels of the whole window for the picture rule's share (a line of the
# small font), that part of the half-size picture is judged alone: the mode's row of the mode menu, and
# the text of the match's opening page.
mode_row="360x36+140+165"
# The mode's name in that row, which only a step of the menu changes.
mode_name="210x36+290+165"
page_text="240x64+200+4"
# The quit prompt's two buttons.
prompt_buttons="230x32+205+192"
# Return on Cancel (where it opens), held as a player holds a key: one still held as the prompt closes
# must not reach the mode menu as Start. The close request turns the UI to the mouse: a keyboard user's
# first key may then only show the focus, on Cancel. (The Alt of Alt+F4, read by the UI after the
# request, may have turned it back already.) The prompt is answered once the picture is the menu's;
# while it is the prompt's again, now with the focus, Return is held again.
cancel_quit_prompt() {
  for _ in 1 2 3; do
    shot prompt_before.png
    hold Return
    wait_for_change prompt_before.png || return 1
    for _ in $(seq 1 40); do
      shot prompt_after.png
      "$picture_check" "$work/prompt_after.png" "$goldens/game_menu.png" >/dev/null 2>&1 && return 0
      "$picture_check" "$work/prompt_after.png" "$goldens/game_quit_prompt.png" >/dev/null 2>&1 && break
      sleep 0.5
    done
  done
  return 1
}
# Left until the prompt's buttons show the focus on Quit (for the same reason, the first Left may only
# show it on Cancel).
focus_quit() {
  for _ in 1 2 3; do
    part_shot quit_buttons_before.png "$prompt_buttons"
    hold Left
    # The focus moves at the frame that reads the key, seconds later on a loaded machine: the buttons
    # are judged once they have changed (or 20 s on, when the key moved nothing).
    for _ in $(seq 1 40); do
      part_shot game_quit_focused.png "$prompt_buttons"
      differs game_quit_focused.png "$work/quit_buttons_before.png" && break
      sleep 0.5
    done
    # Without a golden the test fails, and the first picture is kept for review.
    [ -f "$goldens/game_quit_focused.png" ] || {
      matches game_quit_focused.png || fail "the quit prompt's focus on Quit has no golden"
      return 0
    }
    "$picture_check" "$work/game_quit_focused.png" "$goldens/game_quit_focused.png" >/dev/null 2>&1 && return 0
  done
  return 1
}
# Waits, for up to 30 s, until a part of the picture is the same a second later: a page that opened has
# been drawn whole.
wait_until_part_still() {  # geometry
  for _ in $(seq 1 30); do
    part_shot still_before.png "$1"
    sleep 1
    part_shot still_now.png "$1"
    "$picture_check" "$work/still_now.png" "$work/still_before.png" >/dev/null 2>&1 && return 0
  done
  return 1
}
# One step of the mode menu: a quarter-second hold, pressed again while the mode's name has not changed
# within 20 seconds. A busy machine's CPU renderer can take longer than the hold for one frame, so that
# the game never saw the press; a longer hold would run into the menu's repeat of held buttons.
step_mode() {
  part_shot step_before.png "$mode_name"
  for _ in 1 2 3 4 5; do
    hold "$1"
    for _ in $(seq 1 40); do
      part_shot step_now.png "$mode_name"
      "$picture_check" "$work/step_now.png" "$work/step_before.png" >/dev/null 2>&1 || return 0
      sleep 0.5
    done
  done
}
# Waits, pressing nothing, until the near-white texts of a part of the picture change (at most 30
# seconds): the level behind them moves.
wait_until_part_changed() {
  bright_mask part_before.png "$1"
  for _ in $(seq 1 60); do
    sleep 0.5
    bright_mask part_now.png "$1"
    "$picture_check" --share "$work/part_now.png" "$work/part_before.png" >/dev/null 2>&1 || break
  done
  sleep 1
}

xdotool mousemove 0 0
"$program" >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  # The first frames take a moment on a CPU renderer.
  launcher_shows launcher_load_rom.png launcher_load_rom.png launcher_start_game.png ||
    fail "the first picture is not the launcher with Load ROM"
  press Return
  if ! choose_file "$work/roms/cartridge.z64"; then
    fail "Return on Load ROM opened no file dialog"
  else
    appears hmcf.n64.us.1.0.z64 || fail "the chosen cartridge was not stored"
    sleep 1.5
    launcher_shows launcher_start_game.png launcher_start_game.png launcher_load_rom.png ||
      fail "after the cartridge was chosen the option does not read Start Game"
  fi
  [ -n "${dialog_pid:-}" ] && kill "$dialog_pid" 2>/dev/null

  # ---- the texture pack installed as a user does: the launcher's Mods, Install Mods, the pack chosen in
  # the file dialog; the settings closed again. It stays switched off until it is switched on in game.
  # shellcheck disable=SC2086
  click $mods_option
  # shellcheck disable=SC2086
  click $install_mods
  dialog_pid=
  if ! choose_file "$work/glyphs.lmz"; then
    fail "Install Mods opened no file dialog"
  else
    appears mods/glyphs.lmz || fail "the chosen texture pack was not installed"
  fi
  [ -n "${dialog_pid:-}" ] && kill "$dialog_pid" 2>/dev/null
  sleep 2
  press Escape

  # ---- the game's frames in the window. A click while the UI is still turning to the mouse may be
  # lost: Start Game, hovered, is clicked until the launcher's picture goes.
  activate "$window"
  xdotool mousemove --window "$window" 620 255
  sleep 0.5
  xdotool mousemove --window "$window" 640 255
  sleep 1.5
  shot launcher_hovered.png
  for _ in 1 2 3; do
    xdotool click 1
    for _ in $(seq 1 10); do
      sleep 1
      shot launcher_left.png
      "$picture_check" --share "$work/launcher_left.png" "$work/launcher_hovered.png" >/dev/null 2>&1 || break 2
    done
  done
  settle game_title.png
  matches game_title.png || fail "Start Game did not show the cartridge's title screen"

  # ---- the texture pack, switched on in the mod menu and off again
  toggle_pack game_mods_tab.png "texture packs in force: glyphs"
  settle game_title_pack.png
  matches game_title_pack.png || fail "the title does not show the pack's replacement of the glyph"
  "$picture_check" --share "$work/game_title_pack.png" "$work/game_title.png" >/dev/null 2>&1 &&
    fail "the title did not change when the pack was switched on"
  toggle_pack game_mods_tab_on.png "texture packs: none in force"
  settle game_title_again.png "$goldens/game_title.png"
  "$picture_check" "$work/game_title_again.png" "$goldens/game_title.png" >/dev/null ||
    fail "the title did not come back as it was when the pack was switched off"

  # ---- the front end, by the default keyboard bindings: Start (Return) on the title opens the mode
  # menu
  hold_until_changed Return
  settle game_menu.png
  matches game_menu.png || fail "Start on the title screen did not open the mode menu"
  "$picture_check" --share "$work/game_menu.png" "$work/game_title.png" >/dev/null 2>&1 &&
    fail "the picture did not change after the title screen"

  # ---- a close request opens the quit prompt; Return on Cancel (where it opens) goes back to the game
  activate "$window"
  xdotool key alt+F4
  sleep 2
  kill -0 $pid 2>/dev/null || fail "the close request with the game running ended the program at once"
  settle game_quit_prompt.png
  # Without the focus shown, the prompt's picture is the golden's but for the focus ring: the picture
  # has at least left the menu's.
  if ! matches game_quit_prompt.png; then
    "$picture_check" --share "$work/game_quit_prompt.png" "$goldens/game_menu.png" >/dev/null 2>&1 &&
      fail "the close request showed no quit prompt"
  fi
  cancel_quit_prompt || fail "Return on Cancel did not close the quit prompt into the mode menu"
  settle game_menu_again.png "$goldens/game_menu.png"
  "$picture_check" "$work/game_menu_again.png" "$goldens/game_menu.png" >/dev/null ||
    fail "Cancel in the quit prompt did not go back to the mode menu"

  # ---- into a match: D-pad right twice and left once (L, J) choose the mode after the first
  step_mode l
  step_mode l
  step_mode j
  settle_part game_mode.png "$mode_row"
  matches game_mode.png || fail "D-pad right and left did not change the mode"
  # A (Space) starts the match on the cartridge's level, player 1 at the pad: its opening pages wait
  # on the banner for A, then the information page shows for ten seconds.
  hold_until_changed space
  settle_mask match_banner.png "$banner_part"
  matches match_banner.png || fail "the match did not show the banner that waits for A"
  hold_until_changed space
  # The page's texts as a mask: the level shows behind them from the vehicle's start, which the match
  # start's shuffle chooses.
  settle_mask game_match_page.png "$page_text"
  matches game_match_page.png || fail "A on the mode menu did not start the match"
  # The page's time runs out and the match goes on by itself.
  wait_until_part_changed "$page_text"
  bright_mask game_match_text.png "$page_text"
  differs game_match_text.png "$work/game_match_page.png" ||
    fail "the match's opening page did not end when its time was up"
  # The view of play is judged by its parts against reviewed goldens in main_program_match_damage, in
  # the mode menu's first mode; this match, of the bases, must draw (a picture of more than a few
  # colours within 60 s) and go on drawing (a later picture differs).
  for _ in $(seq 1 60); do
    shot game_match.png
    drawn game_match.png && break
    sleep 1
  done
  drawn game_match.png || fail "the match draws nothing: its picture after the opening page has a few colours at most"
  wait_until_moved game_match.png || fail "the match's picture stood still for 30 s"
  kill -0 $pid 2>/dev/null || fail "the program ended during the match"

  # ---- the close request again, confirmed: Left (until Quit shows the focus), then Return on it. The
  # prompt over a running match has no golden (what shows through it moves), so the keys wait for the
  # picture to change; a prompt that opened only after them (a slow frame) got them in the game, and is
  # asked for again.
  for _ in 1 2 3; do
    shot before_quit.png
    activate "$window"
    xdotool key alt+F4
    for _ in $(seq 1 20); do
      sleep 1
      shot quit_now.png
      "$picture_check" --share "$work/quit_now.png" "$work/before_quit.png" >/dev/null 2>&1 || break
    done
    wait_until_part_still "$prompt_buttons"
    focus_quit
    hold Return
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null || break
  done
  wait_for_end
  [ "$status" = 0 ] || fail "Quit in the prompt ended the program with status $status"
fi
kill -KILL $pid 2>/dev/null

# ---- the music and the pack's effect on the disk output
if [ ! -s "$work/audio.raw" ]; then
  fail "the program wrote no audio"
else
  # The music's arpeggio lies between 440 and 880 Hz; silence measures below 0.00001 in either band.
  music=$(band_rms 400-950)
  above "$music" 0.002 || fail "the music is not in the disk output (RMS $music from 400 to 950 Hz)"
  tone=$(band_rms 4300-4700)
  above "$tone" 0.0005 || fail "the sound pack's effect is not in the disk output (RMS $tone around 4.5 kHz)"
fi
grep -qx "Sound pack tone: 1 effects replaced." stdout.txt || fail "the sound pack was not applied"

[ -f crash_log.txt ] && fail "the game crashed: $(head -n 4 crash_log.txt | tr '\n' ' ')"
# A sanitized build reports what it finds on stderr and goes on.
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; tail -n 60 stdout.txt
  echo "--- stderr"; tail -n 60 stderr.txt
  exit 1
fi
echo "program game test passed"
