#!/usr/bin/env bash
# Mods at a game start, in the program as a user starts it (with the stand-in game, whose mod game id
# is "standin"): the enabled mods of the mods folder are loaded in order; a mod whose required
# dependency is too old stops the start with the error the user reads; once the dependency is new
# enough the game starts with the mod heap placed at the mods' load address. A C code mod built by the
# MIPS cross compiler is compiled again at the start and the heap begins above its sections; a code mod
# importing what nobody exports stops the start with the composed error, in a box that is a program of
# its own and goes with the program.
# From the launcher, with a window manager (openbox) and keys and clicks sent with xdotool:
# - a start that failed on a code mod with a native library, retried with nothing changed, fails the same
#   way (not with the first try's leftovers);
# - a mod's "thumb.dds" shows in the mod list, and still does after the game mode menu that the mod's
#   game mode brings has shown it and closed;
# - "Install Mods" pressed twice opens one file dialog, and quitting ends it;
# - a mod archive dropped on the window (by a drag source of the tests' own) is listed at once;
# - a mod whose name is a thousand letters long leaves the details panel in its place.
# Usage: program_mods_test.sh <path to the stand-in program> <path to elf_to_mod_symbols>
#        <path to a mod's native library exporting beta_native_triple> <path to xdnd_drop>
#        <path to picture_check>
set -uo pipefail
stand_in=$(realpath "$1")
elf_to_mod_symbols=$(realpath "$2")
native_library=$(realpath "$3")
xdnd_drop=$(realpath "$4")
picture_check=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$stand_in" \
    "$elf_to_mod_symbols" "$native_library" "$xdnd_drop" "$picture_check"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch portable.txt
export SDL_AUDIODRIVER=dummy
# shellcheck source=program_common.sh
. "$here/program_common.sh"

python3 - <<'PY'
rom = bytearray(0x200000)
rom[0:4] = bytes([0x80, 0x37, 0x12, 0x40])
rom[0x20:0x20 + 17] = b"HarrowmarkStandIn"
open("standin.n64.z64", "wb").write(rom)
PY

manifest() {  # id version dependencies
  mkdir -p "mods/$1"
  cat >"mods/$1/mod.json" <<JSON
{"game_id": "standin", "id": "$1", "display_name": "Mod $1", "version": "$2", "authors": ["test"],
 "minimum_kiln_version": "0.1.0", "dependencies": [$3]}
JSON
}


# Each program runs in a process group of its own, ended as a whole: an error box is a child process that
# would otherwise stay on the screen, over the next program's window.
run_game() {  # stdout file, stderr file, pattern to wait for in stderr or stdout
  setsid "$stand_in" --game standin >"$1" 2>"$2" &
  pid=$!
  wait_for_line "$3" "$4"
  found=$?
  kill -KILL -- -$pid 2>/dev/null
  wait $pid 2>/dev/null
  return $found
}

# ---- a required dependency that is too old
manifest base 1.0.0 ""
manifest uses_base 1.0.0 '"base:2.0.0"'
mkdir -p mods/other_game && echo '{"game_id": "elsewhere", "id": "other_game", "display_name": "O", "version": "1.0.0", "authors": ["t"], "minimum_kiln_version": "0.1.0"}' >mods/other_game/mod.json
run_game stdout1.txt stderr1.txt stderr1.txt "^Mod uses_base: Wrong dependency version" ||
  fail "no error naming the mod and the dependency's version"
grep -qx 'Mod uses_base: Wrong dependency version (requires mod "base" 2.0.0, got 1.0.0)' stderr1.txt ||
  fail "the error's words: $(grep -A3 'Error loading mods' stderr1.txt)"
grep -qx "Error loading mods:" stderr1.txt || fail "the error does not begin with \"Error loading mods:\""
grep -qx "Loading mod base" stdout1.txt || fail "base was not loaded"
grep -qx "Loading mod uses_base" stdout1.txt || fail "uses_base was not loaded"
grep -q "Loading mod other_game" stdout1.txt && fail "a mod of another game was loaded"
grep -q "Initializing kiln heap" stdout1.txt && fail "the game started although loading failed"

# ---- the dependency new enough: the game starts, its heap right at the mods' load address
manifest base 2.1.0 ""
run_game stdout2.txt stderr2.txt stdout2.txt "Initializing kiln heap" || fail "the game did not start with its mods"
grep -qx "Initializing kiln heap at offset 0x01000000 with size 0x1F000000" stdout2.txt ||
  fail "the heap's line: $(grep 'kiln heap' stdout2.txt)"
grep -q "Error loading mods" stderr2.txt && fail "an error was shown: $(cat stderr2.txt)"

# ---- code mods: one that imports nothing known fails, one that is whole starts the game
code_mod() {  # id, C source, directives...
  local id=$1 source=$2
  shift 2
  mkdir -p "build_$id"
  printf '%s\n' "$source" >"build_$id/mod.c"
  mips-linux-gnu-gcc -march=vr4300 -mabi=32 -mno-abicalls -fno-pic -G0 -O1 -ffreestanding -c "build_$id/mod.c" \
    -o "build_$id/mod.o" || fail "the cross compiler failed for $id"
  "$elf_to_mod_symbols" "build_$id/mod.o" "build_$id/mod_syms.bin" "build_$id/mod_binary.bin" "$@" \
    >"build_$id/sections.txt" || fail "the symbol tool failed for $id"
  cat >"build_$id/mod.json" <<JSON
{"game_id": "standin", "id": "$id", "display_name": "Mod $id", "version": "1.0.0", "authors": ["test"],
 "minimum_kiln_version": "0.1.0"${manifest_extra:-}}
JSON
  (cd "build_$id" && python3 -c "
import zipfile
with zipfile.ZipFile('../mods/$id.kmd', 'w') as z:
    for name in ('mod.json', 'mod_syms.bin', 'mod_binary.bin'):
        z.write(name)
")
}
rm -rf mods && mkdir mods
code_mod broken 'extern int nothing(int); int f(int x) { return nothing(x) + 1; }' 'import=nothing:*'
run_game stdout3.txt stderr3.txt stderr3.txt "^Mod broken: " || fail "no error for the broken code mod"
grep -qx 'Mod broken: Failed to load mod code (Imported function not found:\*:nothing)' stderr3.txt ||
  fail "the code error's words: $(grep -A3 'Error loading mods' stderr3.txt)"

# ---- the mod-load error box: a dialog program of the program's own, shown over it; once the program is
# ended nothing of it is left, neither a copy of the program nor the box.
ended() {  # pid: gone, or gone and waiting to be reaped by whoever inherited it
  ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = "Z" ]
}
check_error_box() {
  # A session of its own, so that what is left of it is found by its session and not by its path: another
  # copy of the program elsewhere on the machine (a second suite) is none of this one's.
  setsid "$stand_in" --game standin >stdout5.txt 2>stderr5.txt &
  local pid=$! box="" box_pid=""
  for _ in $(seq 1 300); do
    box=$(xdotool search --onlyvisible --class '^zenity$' 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  if [ -z "$box" ]; then
    fail "no error box after the failed start"
  else
    [ "$(xdotool getwindowname "$box")" = "Harrowmark: Cinder Front Unbound" ] ||
      fail "the box's title: $(xdotool getwindowname "$box")"
    box_pid=$(xdotool getwindowpid "$box")
    [ "$(ps -o ppid= -p "$box_pid" | tr -d ' ')" = "$pid" ] || fail "the box is not the program's own child"
  fi
  grep -qx 'Mod broken: Failed to load mod code (Imported function not found:\*:nothing)' stderr5.txt ||
    fail "the box's error is not on standard error"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
  local left=""
  for _ in $(seq 1 50); do
    left=$(ps -o pid=,stat= -s "$pid" 2>/dev/null | awk '$2 !~ /^Z/ {print $1}' || true)
    [ -z "$left" ] && { [ -z "$box_pid" ] || ended "$box_pid"; } && break
    sleep 0.1
  done
  [ -z "$left" ] || fail "processes of the program left after it was ended: $left"
  [ -z "$box_pid" ] || ended "$box_pid" || fail "the error box outlived the program"
}
check_error_box

rm -rf mods && mkdir mods
code_mod whole 'int twice(int x) { return x * 2; } int thrice(int x) { return twice(x) + x; }'
# Every section starts 16-byte aligned and is followed by 1024 free bytes.
expected=$(python3 -c "
import sys
total = 0
for line in open('build_whole/sections.txt'):
    parts = line.split()
    if parts and parts[0] == 'SECTION':
        total += ((int(parts[4], 16) + 15) & ~15) + 0x400
print('0x%08X' % (0x01000000 + total))
")
run_game stdout4.txt stderr4.txt stdout4.txt "Initializing kiln heap" || fail "the game did not start with the code mod"
grep -qx "Loading mod whole" stdout4.txt || fail "the code mod was not loaded"
grep -q "Initializing kiln heap at offset $expected " stdout4.txt ||
  fail "the heap does not begin above the code mod ($expected): $(grep 'kiln heap' stdout4.txt)"
grep -q "Error loading mods" stderr4.txt && fail "an error was shown: $(cat stderr4.txt)"

# ---- from the launcher, as a user meets it
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; rm -rf "$work"' EXIT
export GSETTINGS_BACKEND=memory
# The colour of one point of the window's picture as "r g b".
colour_at() {
  local x y
  x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  import -window root root.png
  convert root.png -crop "1x1+$((x + $1))+$((y + $2))" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# The Mods option opens the settings on the mod list; the first entry's thumbnail is left of its name. A
# click while the UI turns to the mouse may be lost, and a loaded machine draws slowly: a second click
# lands on the list's details, where it does nothing. Sets r, g and b to the colour seen last.
thumbnail_listed() {
  local next_click=$SECONDS end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    # shellcheck disable=SC2086
    if [ $SECONDS -ge $next_click ]; then click $mods_option; next_click=$((SECONDS + 15)); fi
    read -r r g b <<<"$(colour_at 87 140)"
    [ "$g" -gt 200 ] && [ "$r" -lt 80 ] && [ "$b" -lt 80 ] && return 0
    sleep 1
  done
  return 1
}
# How many pixels of the window's picture are the green of the test thumbnail.
green_pixels() {
  local x y
  x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  import -window root root.png
  convert root.png -crop "1280x720+$x+$y" +repage -fuzz 20% -fill magenta -opaque lime -fill black +opaque magenta \
    -fill white -opaque magenta -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Escape closes what shows the thumbnail, back to the launcher's options (which show none); the first key
# after the mouse may only put the focus there.
close_with_escape() {
  local end
  for _ in 1 2 3; do
    press Escape
    end=$((SECONDS + 15))
    while [ $SECONDS -lt $end ]; do
      [ "$(green_pixels)" -lt 100 ] && return 0
      sleep 0.5
    done
  done
  return 1
}
# Waits (20 s, or the given tenths of a second) for the file to hold at least that many lines matching
# the pattern.
wait_for_lines() {
  for _ in $(seq 1 "${4:-200}"); do
    [ "$(grep -c "$2" "$1" 2>/dev/null)" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}
start_launcher() {  # stdout file, stderr file
  setsid "$stand_in" >"$1" 2>"$2" &
  pid=$!
  # This process's window: an error box of an earlier one may bear the same title.
  window=
  for _ in $(seq 1 200); do
    window=$(xdotool search --onlyvisible --pid "$pid" --name "^Harrowmark: Cinder Front Unbound$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || return 1
  wait_until_drawn || fail "the launcher's window drew nothing within two minutes"
}
stop_launcher() {
  kill -KILL -- -"$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
# Clicks Start Game until the program has begun that many starts (a click while the UI is still turning
# to the mouse may be lost).
start_game() {
  for _ in 1 2 3 4 5; do
    # shellcheck disable=SC2086
    click $start_option
    wait_for_lines stdout7.txt "^Loading mod native$" "$1" 50 && return 0
  done
  return 1
}
# Launcher options from the top, with a ROM stored: Start Game, Controls, Settings, Mods, Change ROM, Exit
# (the column grows upwards from Exit, one row of 51 px per option).
start_option="640 255"
mods_option="640 407"
exit_option="640 509"
install_mods="145 640"

rm -rf mods mods.json && mkdir mods
manifest_extra=', "native_libraries": {"betanative": ["beta_native_triple"]}' \
  code_mod native 'extern int nothing(int); int f(int x) { return nothing(x) + 1; }' 'import=nothing:*'
cp "$native_library" mods/betanative.so
if ! start_launcher stdout7.txt stderr7.txt; then
  fail "no launcher window"
else
  start_game 1
  wait_for_lines stderr7.txt "^Mod native: " 1 || fail "the first start showed no error"
  # The error box has the focus: Return is its OK. Then Start Game again, nothing changed.
  sleep 1
  xdotool key Return
  sleep 2
  start_game 2
  wait_for_lines stderr7.txt "^Mod native: " 2 || fail "the retried start showed no error"
  [ "$(grep "^Mod native: " stderr7.txt | sort -u)" = \
    "Mod native: Failed to load mod code (Imported function not found:*:nothing)" ] ||
    fail "the retry failed otherwise: $(grep "^Mod native: " stderr7.txt)"
  sleep 1
  xdotool key Return
  sleep 1
fi
stop_launcher

# A mod that names itself with a thousand letters and no space, beside a plain one: the Mods tab still
# shows the details panel of the selected mod, its toggle (switched on, green) in the panel's bottom left.
rm -rf mods mods.json && mkdir -p mods/long mods/plain
long_name=$(printf 'W%.0s' $(seq 1 1000))
cat >mods/long/mod.json <<JSON
{"game_id": "standin", "id": "long", "display_name": "$long_name", "version": "1.0.0", "authors": ["test"],
 "minimum_kiln_version": "0.1.0"}
JSON
cat >mods/plain/mod.json <<'JSON'
{"game_id": "standin", "id": "plain", "display_name": "Plain", "version": "1.0.0", "authors": ["test"],
 "minimum_kiln_version": "0.1.0"}
JSON
if ! start_launcher stdout_long.txt stderr_long.txt; then
  fail "no launcher window for the long mod name"
else
  toggle_shown=
  for _ in 1 2 3; do
    # shellcheck disable=SC2086
    click $mods_option
    read -r r g b <<<"$(colour_at 524 568)"
    [ "$g" -gt 150 ] && [ "$r" -lt 80 ] && { toggle_shown=1; break; }
  done
  [ -n "$toggle_shown" ] || fail "with a long mod name the details panel's toggle is gone: $r $g $b"
fi
stop_launcher

rm -rf mods mods.json && mkdir -p mods/delta
cat >mods/delta/mod.json <<'JSON'
{"game_id": "standin", "id": "delta", "display_name": "Mod delta", "version": "1.0.0", "authors": ["test"],
 "minimum_kiln_version": "0.1.0", "custom_gamemode": true}
JSON
# 64 x 64 texels of green, R8G8B8A8 named by the DX10 extension.
green_dds() {  # path
  python3 - "$1" <<'PY'
import struct, sys
header = bytearray(148)
header[0:4] = b"DDS "
struct.pack_into("<I", header, 4, 124)
struct.pack_into("<III", header, 12, 64, 64, 0)
struct.pack_into("<I", header, 28, 1)
struct.pack_into("<I", header, 80, 4)
header[84:88] = b"DX10"
struct.pack_into("<IIIII", header, 128, 28, 3, 0, 1, 0)
open(sys.argv[1], "wb").write(bytes(header) + bytes([0, 255, 0, 255]) * 64 * 64)
PY
}
green_dds mods/delta/thumb.dds
if ! start_launcher stdout8.txt stderr8.txt; then
  fail "no launcher window for the mods tab"
else
  thumbnail_listed || fail "the DDS thumbnail does not show: $r $g $b"
  grep -q "could not be decoded" stderr8.txt && fail "the thumbnail was not decoded"

  # The mod brings a game mode: Start Game opens the game mode menu, which shows the same thumbnail and
  # lets go of it when Escape closes it; the mod list, opened again, still shows its own.
  close_with_escape || fail "Escape did not close the settings"
  offered=
  for _ in 1 2 3; do
    # shellcheck disable=SC2086
    click $start_option
    [ "$(green_pixels)" -gt 1000 ] && { offered=1; break; }
  done
  [ -n "$offered" ] || fail "Start Game showed no game mode menu with the mod's thumbnail"
  grep -q "^Loading mod delta$" stdout8.txt && fail "Start Game started the game instead of offering its modes"
  close_with_escape || fail "Escape did not close the game mode menu"
  thumbnail_listed || fail "after the game mode menu closed the mod list's thumbnail is gone: $r $g $b"

  # shellcheck disable=SC2086
  click $install_mods
  dialog=$(pgrep -P "$pid" -x zenity)
  [ -n "$dialog" ] || fail "Install Mods opened no file dialog"
  # shellcheck disable=SC2086
  click $install_mods
  [ "$(pgrep -P "$pid" -x zenity | wc -l)" -eq 1 ] || fail "a second file dialog opened"
  # Escape closes the settings, Exit ends the program, with the dialog still open.
  press Escape
  # shellcheck disable=SC2086
  click $exit_option
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
  # The dialog is asked to end as the program quits; a loaded machine may take a moment to end it.
  for _ in $(seq 1 50); do
    if [ -z "$dialog" ] || ! kill -0 "$dialog" 2>/dev/null; then break; fi
    sleep 0.2
  done
  [ -n "$dialog" ] && kill -0 "$dialog" 2>/dev/null && fail "the file dialog outlived the program"
  [ -n "$dialog" ] && kill "$dialog" 2>/dev/null
fi
stop_launcher

# ---- a mod archive dropped on the launcher's window, as from a file manager: installed and listed at once
rm -rf mods mods.json drop && mkdir mods drop
cat >drop/mod.json <<'JSON'
{"game_id": "standin", "id": "epsilon", "display_name": "Mod epsilon", "version": "1.0.0", "authors": ["test"],
 "minimum_kiln_version": "0.1.0"}
JSON
green_dds drop/thumb.dds
(cd drop && python3 -c "
import zipfile
with zipfile.ZipFile('epsilon.kmd', 'w') as z:
    for name in ('mod.json', 'thumb.dds'):
        z.write(name)
")
if ! start_launcher stdout9.txt stderr9.txt; then
  fail "no launcher window for the drop"
else
  "$xdnd_drop" "$window" "$work/drop/epsilon.kmd" || fail "the window took no drop"
  sleep 2
  thumbnail_listed || fail "the dropped mod is not listed: $r $g $b"
  grep -q "Error Installing Mods" stderr9.txt && fail "the drop failed: $(cat stderr9.txt)"
fi
stop_launcher

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout1.txt stdout2.txt stdout3.txt stdout4.txt stdout5.txt stdout7.txt stdout8.txt stdout9.txt
  echo "--- stderr"; cat stderr1.txt stderr2.txt stderr3.txt stderr4.txt stderr5.txt stderr7.txt stderr8.txt stderr9.txt
  exit 1
fi
echo "program mods test passed"
