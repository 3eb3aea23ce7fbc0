#!/usr/bin/env bash
# What a user meets when the ROM image or the desktop is not as expected, with the real program on a
# virtual X screen with a window manager (openbox), the synthetic cartridge and an empty application
# folder each time:
# - "Load ROM" with the first 100 KB, or the first 3.5 MB, of the cartridge: refused in an error box
#   that names the file, nothing stored, the option still "Load ROM"; a cut copy left in the application
#   folder (by an earlier build) is dropped at start, so the launcher asks for a ROM again;
# - a cartridge whose data sends the game to an address without a function: the game start ends with
#   status 1, the crash box and crash_log.txt naming the address;
# - SIGTERM while the game runs ends the program with status 0, as a confirmed quit does (which waits for
#   the renderer's shader compilations in flight: up to a minute on a loaded machine's CPU renderer);
# - a sound pack zip (hmcf_audio.json and sfx/BANK_00_INSTR_0001.wav, as the README describes it)
#   dropped on the launcher is installed, mods.json lists it at once, and the next game start applies it.
# Usage: program_rom_test.sh <harrowmark> <make_test_rom> <xdnd_drop> <picture_check>
set -uo pipefail
program=$(realpath "$1")
make_rom=$(realpath "$2")
xdnd_drop=$(realpath "$3")
picture_check=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$@"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/roms"
export SDL_AUDIODRIVER=dummy
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"
"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
cartridge=$work/roms/cartridge.z64
game_copy=hmcf.n64.us.1.0.z64
head -c 102400 "$cartridge" >"$work/roms/first_100k.z64"
head -c 3670016 "$cartridge" >"$work/roms/first_3_5m.z64"

fresh() {  # a new, empty application folder as the working directory
  rm -rf "$work/app" && mkdir "$work/app" && cd "$work/app" && touch portable.txt
}
start() {  # [arguments...]: the program, its window drawn
  xdotool mousemove 0 0
  "$program" "$@" >>stdout.txt 2>>stderr.txt &
  pid=$!
  window=$(wait_for_window) || return 1
  wait_until_drawn || fail "the window drew nothing within two minutes"
}
box_text() {  # [seconds]: the text of the program's message box, once one shows (20 s by default)
  local box box_pid id
  for _ in $(seq 1 $((${1:-20} * 10))); do
    # The file dialog is a zenity window too: the box is the one with the program's title.
    box=""
    for id in $(xdotool search --onlyvisible --class '^zenity$' 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Harrowmark: Cinder Front Unbound" ] && box=$id
    done
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || return 1
  box_pid=$(xdotool getwindowpid "$box")
  tr '\0' '\n' <"/proc/$box_pid/cmdline" | sed -n 's/^--text=//p'
  kill "$box_pid" 2>/dev/null
}

# ---- cut images chosen with Load ROM
fresh
for cut in ${HM_CUTS:-first_100k.z64 first_3_5m.z64}; do
  if ! start; then
    fail "no launcher window"
    continue
  fi
  press Return
  choose_file "$work/roms/$cut" || fail "Return on Load ROM opened no file dialog"
  text=$(box_text) || fail "no error box for $cut"
  expected="$cut: This ROM image is incomplete: it ends before the game's data does, as a cut download or copy does."
  [ "${text%%$'\n'*}" = "$expected" ] || fail "the box for $cut reads: $text"
  [ -e "$game_copy" ] && fail "$cut was stored as $game_copy"
  click_exit
  wait_for_end
  [ "$status" = 0 ] || fail "Exit after the refusal of $cut ended the program with status $status"
done
# A cut copy an earlier build stored: found wrong at start and deleted, so the launcher offers Load ROM.
cp "$work/roms/first_3_5m.z64" "$game_copy"
if ! start; then
  fail "no launcher window with a cut copy stored"
else
  [ -e "$game_copy" ] && fail "the cut copy in the application folder was kept"
  click_exit
  wait_for_end
fi

# ---- the game sent to an address without a function: the crash box and the log
fresh
cp "$cartridge" "$game_copy"
# The first audio frame callback of the code section's data (N64 0x801147EC, ROM 0x1000 + 0xA37EC).
printf '\0\0\0\0' | dd of="$game_copy" bs=1 seek=$((0xA47EC)) conv=notrunc status=none
"$program" --game hmcf >>stdout.txt 2>>stderr.txt &
pid=$!
text=$(box_text 180) || fail "no crash box when the game called an address without a function"
[[ "$text" == "The game crashed. Details were saved to "*"/crash_log.txt"* ]] || fail "the crash box reads: $text"
wait_for_end
[ "$status" = 1 ] || fail "the stop ended the program with status $status"
grep -qx "Error: Failed to find function at 0x00000000" crash_log.txt 2>/dev/null ||
  fail "crash_log.txt does not name the address: $(cat crash_log.txt 2>/dev/null)"

# ---- SIGTERM while the game runs
fresh
cp "$cartridge" "$game_copy"
"$program" --game hmcf >>stdout.txt 2>>stderr.txt &
pid=$!
wait_for_line stdout.txt "^Initializing kiln heap" 600 || fail "the game did not start"
sleep 5
kill -TERM $pid
for _ in $(seq 1 300); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
if kill -0 $pid 2>/dev/null; then
  fail "the program still ran a minute after SIGTERM in a game"
  kill -KILL $pid
  wait $pid 2>/dev/null
else
  wait $pid
  status=$?
  [ "$status" = 0 ] || fail "SIGTERM in a game ended the program with status $status"
fi

# ---- a sound pack dropped on the launcher: installed, listed in mods.json at once, applied at the start
fresh
cp "$cartridge" "$game_copy"
mkdir -p "$work/pack/sfx"
sox -n -r 22050 -b 16 -c 1 "$work/pack/sfx/BANK_00_INSTR_0001.wav" synth 0.2 sine 1000 vol 0.5 ||
  fail "sox could not write the pack's sample"
echo '{}' >"$work/pack/hmcf_audio.json"
(cd "$work/pack" && zip -q -r "$work/tone.zip" hmcf_audio.json sfx) || fail "zip failed"
if ! start; then
  fail "no launcher window for the drop"
else
  "$xdnd_drop" "$window" "$work/tone.zip" || fail "the window took no drop"
  appears mods/tone.zip || fail "the dropped pack was not installed: $(grep -A2 'Error Installing' stderr.txt)"
  for _ in $(seq 1 50); do
    grep -q '"tone"' mods.json 2>/dev/null && break
    sleep 0.2
  done
  grep -q '"tone"' mods.json 2>/dev/null || fail "mods.json does not list the installed pack: $(cat mods.json 2>&1)"
  kill -TERM $pid
  wait_for_end
fi
"$program" --game hmcf >>stdout.txt 2>>stderr.txt &
pid=$!
wait_for_line stdout.txt "^Initializing kiln heap" 600 || fail "the game did not start with the pack"
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null
grep -qx "Sound pack tone: 1 effects replaced." stdout.txt || fail "the installed pack was not applied"

grep -l -E "runtime error:|AddressSanitizer" "$work"/app/stderr.txt && fail "the sanitizers reported a fault"
if [ $failures -ne 0 ]; then
  echo "--- stdout"; tail -n 40 stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program ROM test passed"
