# Shared by the program-level tests: counting failures, finding the program's window by its title, and
# for the tests that drive the window: keys, screenshots judged by the UI's picture rule, the file
# dialog and the program's end. Sourced, not run. The window helpers read the sourcing test's `work`
# (its scratch folder), `window` (the program's window id), `pid` (the program's process), and
# `goldens` and `picture_check` (the reviewed pictures and the tool that judges them).
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The end of a test that drives the window, for its EXIT trap: the window manager (`wm`) ends, the
# pictures are copied to HM_KEEP when it is set, and the scratch folder goes, unless it holds
# pictures that have no golden yet (picture_check keeps them in its "review" folder): then it stays,
# and is named, for someone to look at them and commit them as goldens.
end_work() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  [ -n "${HM_KEEP:-}" ] && cp "$work"/*.png "$HM_KEEP"
  if [ -d "$work/review" ]; then
    echo "pictures without a golden, kept for review: $work/review"
  else
    rm -rf "$work"
  fi
}

# Prints the id of the program's window once it is mapped; fails after 20 s.
wait_for_window() {
  for _ in $(seq 1 200); do
    id=$(xdotool search --name "^Harrowmark: Cinder Front Unbound$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"; }
press() {
  activate "$window"
  xdotool key "$1"
  sleep 1.5
}
# A key held for a quarter of a second, as a player presses a button: a tap (xdotool's own) is shorter
# than the frame in which a program reads it.
hold() {
  activate "$window"
  xdotool keydown "$1"
  sleep 0.25
  xdotool keyup "$1"
  sleep 1.5
}
# A key held until the window's picture (or the part GEOMETRY of the half-size picture) changes, for up
# to 60 s, as a player holds a button until the game answers: the game reads its controllers once a
# frame, and a busy machine's CPU renderer can take seconds for one. Fails when it never changes.
hold_until_changed() {  # key [geometry]
  local changed=1
  held_shot held_before.png "${2:-}"
  activate "$window"
  xdotool keydown "$1"
  for _ in $(seq 1 120); do
    sleep 0.5
    held_shot held_now.png "${2:-}"
    "$picture_check" --share "$work/held_now.png" "$work/held_before.png" >/dev/null 2>&1 || {
      changed=0
      break
    }
  done
  xdotool keyup "$1"
  sleep 1
  return $changed
}
held_shot() {  # name [geometry]
  if [ -n "$2" ]; then part_shot "$1" "$2"; else shot "$1"; fi
}
# A program that crashed shows its crash dialog and waits for it, so that every later wait would run to
# the test's time limit: the test ends at once with the crash log (written in the program's folder,
# the test's `$work/app`), and the program and its dialog go with it.
end_if_crashed() {
  local log=$work/app/crash_log.txt
  [ -f "$log" ] || return 0
  echo "FAIL: the program crashed:"
  cat "$log"
  pkill -P "$pid" 2>/dev/null
  kill "$pid" 2>/dev/null
  exit 1
}
# The window's picture (its client area, without the window manager's frame) at half size: small
# goldens, judged by the same rule.
shot() {
  end_if_crashed
  local x y
  x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "1280x720+${x}+${y}" +repage -resize 50% "$work/$1"
}
# "Exit", the last option, in the 1280 x 720 window.
click_exit() {
  activate "$window"
  xdotool mousemove --window "$window" 640 488
  sleep 0.5
  xdotool click 1
}
# Waits up to 10 s for a file.
appears() {
  for _ in $(seq 1 50); do
    [ -f "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
# Takes a picture with `take` (shot, or part_shot or bright_mask of the part given as the further
# argument) again, for up to 40 s, until it matches its golden: the first frames of a start, or after a
# dialog closes, take a while on a CPU renderer when the machine is busy.
settle_by() {  # take name golden [part]
  local take=$1 name=$2 golden=$3
  shift 3
  # Without a golden there is nothing to wait for: the picture someone will review (`matches` fails on
  # it and keeps it) is taken once the screen has had the same time to settle.
  if [ ! -f "$golden" ]; then
    sleep 15
    "$take" "$name" "$@"
    return
  fi
  for _ in $(seq 1 40); do
    "$take" "$name" "$@"
    "$picture_check" "$work/$name" "$golden" >/dev/null 2>&1 && return
    sleep 1
  done
}
settle() { settle_by shot "$1" "${2:-$goldens/$1}"; }
# A part of the window's picture (GEOMETRY of the half-size picture), judged alone where a step changes
# too few pixels of the whole window for the picture rule's share.
part_shot() {  # name geometry
  shot "$1"
  convert "$work/$1" -crop "$2" +repage "$work/$1"
}
# A part of the window as a mask of its near-white lines and glyphs: pages and the HUD over the level
# of a match, which shows through them and moves with the vehicle.
bright_mask() {  # name geometry
  part_shot "$1" "$2"
  convert "$work/$1" -colorspace gray -threshold 80% "$work/$1"
}
# The page that waits for A once the match's opening pages are done: its text, as a mask (a black
# window differs from it in a twenty-fifth of its pixels).
banner_part="120x30+260+140"
# The radar's corner of the half-size picture. True when it shows its lines (more than the level drawn
# behind it): play, with no page over it.
radar_part="160x90+0+240"
radar_drawn() {
  bright_mask radar_now.png "$radar_part"
  [ "$(convert "$work/radar_now.png" -format "%[fx:mean>0.005]" info:)" = 1 ]
}
# From the mode menu, A to the match's banner, judged against its golden (MATCH names the match in
# the failure), and A past it; the match's information page ends by itself after ten seconds, and
# play shows the radar.
banner_to_play() {  # match
  hold_until_changed space
  settle_mask match_banner.png "$banner_part"
  matches match_banner.png || fail "$1 did not show the banner that waits for A"
  hold_until_changed space
  for _ in $(seq 1 60); do
    radar_drawn && break
    sleep 1
  done
}
# From the cartridge's title, where --game starts, to the mode menu: the title and the menu judged
# against their goldens.
title_to_menu() {
  wait_until_drawn || fail "the window drew nothing within two minutes"
  settle game_title.png
  matches game_title.png || fail "--game did not start the cartridge on its title screen"
  hold_until_changed Return
  settle game_menu.png
  matches game_menu.png || fail "Start on the title screen did not open the mode menu"
}
# And on to play of the menu's first mode, a player at the pad, through the banner as above.
title_to_play() {
  title_to_menu
  banner_to_play "the match with a player"
}
# The view of play, judged by its parts in two masks of one half-size picture, which the level behind
# does not change: NAME_hud.png, the HUD's near-white bar, counts and radar (the bar of the vehicle's
# hit points, the count and its coin at the top right, the radar's corner with its count, the box at
# the bottom right), side by side, judged by the picture rule as texts are; and NAME_shape.png, the
# part below the horizon where the camera puts the player's vehicle, as a silhouette of what is not
# the level's green ground, judged as a silhouette: a view without the vehicle, or from the camera's
# other mount, fails it. (The horizon is the level's far edge, whose place in the view depends on the
# start the match's shuffle gives the vehicle: it is left out.)
view_hud_parts="120x20+0+28 60x30+580+50 160x90+0+240 100x45+540+290"
view_shape_part="200x100+220+165"
view_shot() {  # name
  shot "$1.png"
  local parts=() part
  for part in $view_hud_parts; do parts+=("(" "$work/$1.png" -crop "$part" +repage ")"); done
  convert -background black "${parts[@]}" -gravity north +append -fx "min(min(r,g),b)>0.7" -colorspace gray \
    "$work/$1_hud.png"
  convert "$work/$1.png" -crop "$view_shape_part" +repage -fx "(g-r>0.08 && g-b>0.08) ? 0 : 1" -colorspace gray \
    "$work/$1_shape.png"
}
# True when the parts of a view_shot NAME match the goldens STEM_hud.png and STEM_shape.png; quiet
# with a third argument.
view_matches() {  # name stem [quiet]
  if [ -n "${3:-}" ]; then
    "$picture_check" "$work/$1_hud.png" "$goldens/$2_hud.png" >/dev/null 2>&1 &&
      "$picture_check" --silhouette "$work/$1_shape.png" "$goldens/$2_shape.png" >/dev/null 2>&1
    return
  fi
  local hud=0 shape=0
  "$picture_check" "$work/$1_hud.png" "$goldens/$2_hud.png" || hud=1
  "$picture_check" --silhouette "$work/$1_shape.png" "$goldens/$2_shape.png" || shape=1
  [ $hud = 0 ] && [ $shape = 0 ]
}
# Takes the view again, for up to 40 s, until it matches the goldens of STEM: the camera comes behind a
# vehicle that has just been placed, and a computer side may drive through the view.
settle_view() {  # name stem
  if [ ! -f "$goldens/$2_hud.png" ] || [ ! -f "$goldens/$2_shape.png" ]; then
    sleep 15
    view_shot "$1"
    return
  fi
  for _ in $(seq 1 40); do
    view_shot "$1"
    view_matches "$1" "$2" quiet && return
    sleep 1
  done
}
# The HUD's bar of the vehicle's hit points, the first part of a view_shot's HUD mask: lit while the
# player has a vehicle, shorter once it is hit, gone once the vehicle is.
bar_part="120x20+0+0"
bar_of() {  # view_shot name, output
  convert "$work/$1_hud.png" -crop "$bar_part" +repage "$work/$2"
}
bar_lit() {  # bar picture
  [ "$(convert "$work/$1" -format "%[fx:mean>0.02]" info:)" = 1 ]
}
# A view_shot NAME; true when the player's vehicle's bar is lit in it.
alive_shot() {  # name
  view_shot "$1"
  bar_of "$1" "$1_bar.png"
  bar_lit "$1_bar.png"
}
# R and R again, the view taken meanwhile: 0 when the view from the other mount failed the goldens of
# STEM (two shots in a row, so that a push, which the camera follows back, does not count) and R again
# gave the first mount's view back; 1 when R changed nothing, 2 when R again did not come back, 3 when
# the vehicle was lost meanwhile (a view without it fails the goldens too). Each R is held while the
# view is looked at, as a player holds a button until the game answers: the game acts on a press once,
# in the first frame that reads it held, and a frame of a loaded machine under ASan can outlast a
# short press. Between the two the key is up for longer than such a frame, or R again is not a press.
mount_try() {  # stem
  local other=0 back=2
  activate "$window"
  xdotool keydown r
  for _ in $(seq 1 15); do
    alive_shot match_mount || { other=3; break; }
    if ! view_matches match_mount "$1" quiet; then
      alive_shot match_mount || { other=3; break; }
      view_matches match_mount "$1" quiet || { other=1; break; }
    fi
  done
  xdotool keyup r
  [ $other = 3 ] && return 3
  [ $other = 1 ] || return 1
  sleep 2
  activate "$window"
  xdotool keydown r
  for _ in $(seq 1 20); do
    alive_shot match_back || { back=3; break; }
    view_matches match_back "$1" quiet && { back=0; break; }
  done
  xdotool keyup r
  return $back
}
# As settle, for a mask of a part of the window.
settle_mask() { settle_by bright_mask "$1" "$goldens/$1" "$2"; }
# As `settle`, for a part of the picture.
settle_part() { settle_by part_shot "$1" "$goldens/$1" "$2"; }
# Waits, for up to the given seconds (30 by default), until the window's picture differs from an earlier
# one (a picture in the test's folder): what a key or click leads to has shown.
wait_for_change() {  # picture [seconds]
  local end=$((SECONDS + ${2:-30}))
  while [ $SECONDS -lt $end ]; do
    shot changed_now.png
    "$picture_check" --share "$work/changed_now.png" "$work/$1" >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  return 1
}
# True when a picture in the test's folder shows something drawn: more than a few colours (a window not
# yet drawn, or drawn black, is one colour). An unreadable picture shows nothing.
drawn() {
  local colours
  colours=$(convert "$work/$1" -format %k info: 2>/dev/null)
  [ "${colours:-0}" -gt 8 ]
}
# Waits, for up to 30 s, until the window's picture differs in any pixel (by more than the picture rule's
# 2 % of a channel) from an earlier one in the test's folder: a window that stopped drawing never does.
wait_until_moved() {  # picture
  local end=$((SECONDS + 30))
  while [ $SECONDS -lt $end ]; do
    sleep 0.5
    shot moved_now.png
    compare -metric AE -fuzz 2% "$work/moved_now.png" "$work/$1" null: >/dev/null 2>&1
    [ $? -eq 1 ] && return 0
  done
  return 1
}
# Waits, for up to 120 s, until the program's window shows its first drawn picture, the same a second
# later. A CPU renderer on a loaded machine may take many seconds for the first frames (a launcher
# under ASan beside two whole suites took more than a minute), and a click before them is lost.
wait_until_drawn() {
  local end=$((SECONDS + 120))
  while [ $SECONDS -lt $end ]; do
    shot drawn_before.png
    if drawn drawn_before.png; then
      sleep 1
      shot drawn_now.png
      "$picture_check" --share "$work/drawn_now.png" "$work/drawn_before.png" >/dev/null 2>&1 && return 0
    fi
    sleep 0.5
  done
  return 1
}
# The launcher's first option, "Load ROM" until a ROM is stored and "Start Game" after: its row of the
# half-size picture. The two names differ in 0.35 % of the whole picture, under the picture rule's
# share, so the row is judged alone, as the mode menu's row is: by its red channel, since the focused
# option's text pulses in green and blue (its red stays full), and a golden holds one moment of that.
launcher_option="312x24+164+141"
option_row() { convert "$1" -crop "$launcher_option" +repage -channel R -separate "$2"; }
# Waits, for up to 40 s, until the window's picture (taken as PICTURE) shows the launcher of GOLDEN
# (a golden's name) with GOLDEN's first option: the whole picture matches GOLDEN, the option's row
# matches GOLDEN's row and differs from OTHER's. Fails when it never does, and when GOLDEN is missing:
# then the picture is kept for review, as `matches` keeps it.
launcher_shows() {  # picture golden other
  local name=$1 golden=$goldens/$2 other=$goldens/$3
  if [ ! -f "$golden" ]; then
    settle "$name" "$golden"
    "$picture_check" "$work/$name" "$golden"
    return 1
  fi
  option_row "$golden" "$work/option_golden.png"
  option_row "$other" "$work/option_other.png" || return 1
  for _ in $(seq 1 40); do
    shot "$name"
    option_row "$work/$name" "$work/option.png"
    if "$picture_check" "$work/$name" "$golden" >/dev/null 2>&1 &&
      "$picture_check" "$work/option.png" "$work/option_golden.png" >/dev/null 2>&1 &&
      differs option.png "$work/option_other.png"; then
      return 0
    fi
    sleep 1
  done
  "$picture_check" "$work/$name" "$golden"
  "$picture_check" "$work/option.png" "$work/option_golden.png"
  return 1
}
# True when a picture in the test's folder and another picture are both readable and differ as wholes
# (the picture rule's share of changed pixels): a page closed, a view moved. A missing or unreadable
# one differs from nothing.
differs() {
  "$picture_check" --share "$work/$1" "$2" >/dev/null 2>&1
  [ $? -eq 1 ]
}
# True when a picture in the test's folder matches its golden of the same name by the picture rule.
# A missing golden fails: the picture is kept in the folder's "review" for someone to look at, and
# picture_check names it.
matches() {
  "$picture_check" "$work/$1" "$goldens/$1"
}
# Waits up to 20 s for the program to end and sets `status` to its exit status ("still running" when it
# had to be killed). Not in a subshell: only this shell can wait for its child.
wait_for_end() {
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    status="still running"
    return
  fi
  wait "$pid"
  status=$?
}
# Prints the id of the file dialog's window once it is mapped; fails after 20 s.
wait_for_dialog() {
  for _ in $(seq 1 200); do
    id=$(xdotool search --onlyvisible --class zenity 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# Chooses a file in the file dialog the program opens: the dialog's location field (Ctrl+L) takes the
# typed path and Return confirms it. Sets `dialog_pid`, so that a dialog left open can be ended (it
# would take the keys meant for the program); fails when no dialog opened.
choose_file() {
  local dialog
  dialog=$(wait_for_dialog) || return 1
  dialog_pid=$(xdotool getwindowpid "$dialog" 2>/dev/null)
  # The dialog takes a moment to fill its folder view, longer on a loaded machine; keys sent before
  # land nowhere and the dialog stays open. It closes once it has taken the path: until then the path
  # is typed again (over whatever the location field holds). Only this dialog's own end counts: the
  # program may answer the path with a message box, a zenity window too, which keys typed again would
  # close.
  for _ in 1 2 3 4 5; do
    sleep 1.5
    activate "$dialog"
    xdotool key --clearmodifiers ctrl+l
    sleep 1
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 30 "$1"
    sleep 1
    xdotool key Return
    for _ in $(seq 1 50); do
      dialog_open || return 0
      sleep 0.2
    done
  done
}
# Whether the file dialog that choose_file found is still there: its process, or its window, shown.
dialog_open() {
  [ -n "$dialog_pid" ] && ! kill -0 "$dialog_pid" 2>/dev/null && return 1
  xwininfo -id "$dialog" 2>/dev/null | grep -q "Map State: IsViewable"
}
# Clicks at a point of the window's 1280 x 720 picture. The first motion only turns the UI to the mouse;
# the second one hovers the target. A new page is built and laid out at the next frames, and a loaded
# machine draws slowly.
click() {
  activate "$window"
  xdotool mousemove --window "$window" "$(($1 - 20))" "$2"
  sleep 0.5
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.5
  xdotool click 1
  sleep 3
}
# Waits for a line matching PATTERN in FILE, for up to TENTHS tenths of a second (20 s by default).
wait_for_line() {
  for _ in $(seq 1 "${3:-200}"); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# The share (in percent) of a part's pixels that the picture rule finds changed between two shots in
# the scratch folder: a standing view changes a few at most, as the camera settles; a driven one most
# of them, the ground's texture moving under it.
changed_share() {  # name other
  "$picture_check" --share "$work/$1" "$work/$2" 2>&1 |
    awk '/% of the pixels differ/ {sub("%", "", $2); print $2; exit} END {if (NR == 0) print 0}'
}
below() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a < b)}'; }
# True once the ground stands over a second, within ten: two shots of its part a second apart (taken
# by the script's SHOOT NAME) differ in less than SHARE percent of it. A new vehicle's camera comes
# behind it over a few seconds, a driven or pushed one coasts to a stop, and a loaded machine draws
# few frames a second; `idle` holds the last share.
ground_stands() {  # shoot share
  local step
  "$1" ground_still_0.png
  for step in $(seq 1 10); do
    sleep 1
    "$1" "ground_still_$step.png"
    idle=$(changed_share "ground_still_$step.png" "ground_still_$((step - 1)).png")
    below "$idle" "$2" && return 0
  done
  return 1
}
