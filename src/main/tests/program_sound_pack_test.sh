#!/usr/bin/env bash
# A sound pack at a game start, in the program as a user starts it: the game's ROM image (synthetic, with
# the game's sound bank) stored in the application folder, two zipped packs in the mods folder, one of
# them enabled. Started into the game, the program replaces the enabled pack's effect in the image before
# the game runs and says so; the disabled pack is left alone.
# Usage: program_sound_pack_test.sh <harrowmark> <make_test_rom>
set -uo pipefail
program=$(realpath "$1")
make_rom=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$here/$(basename "$0")" "$program" "$make_rom"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch portable.txt
export SDL_AUDIODRIVER=dummy
# shellcheck source=program_common.sh
. "$here/program_common.sh"

mkdir roms
"$make_rom" roms || { echo "FAIL: make_test_rom"; exit 1; }
cp roms/sound_rom.z64 hmcf.n64.us.1.0.z64

pack() {  # zip name, frequency of its tone in slot 5
  mkdir -p "build_$1/sfx"
  sox -n -r 22050 -b 16 -c 1 "build_$1/sfx/BANK_00_INSTR_0005.wav" synth 0.2 sine "$2" vol 0.5 ||
    fail "sox could not write the pack's sample"
  echo '{}' >"build_$1/hmcf_audio.json"
  (cd "build_$1" && zip -q -r "../mods/$1.zip" sfx hmcf_audio.json) || fail "zip failed for $1"
}
mkdir mods
pack tone 1000
pack other 500
cat >mods.json <<'JSON'
{"enabled_mods": ["tone"], "mod_order": ["tone", "other"], "latest_game_mode": ""}
JSON

# Waits up to 60 s for a line matching the pattern in the file.
wait_for_line() {
  for _ in $(seq 1 600); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
wait_for_line stdout.txt "^Initializing kiln heap" || fail "the game did not start"
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null

grep -qx "Sound pack tone: 1 effects replaced." stdout.txt ||
  fail "the enabled pack's line: $(grep 'Sound pack' stdout.txt)"
pack_line=$(grep -n "^Sound pack tone: " stdout.txt | head -n 1 | cut -d: -f1)
heap_line=$(grep -n "^Initializing kiln heap" stdout.txt | head -n 1 | cut -d: -f1)
[ -n "$pack_line" ] && [ -n "$heap_line" ] && [ "$pack_line" -lt "$heap_line" ] ||
  fail "the pack was not applied while the game started, before its heap"
grep -q "Sound pack other" stdout.txt stderr.txt && fail "the disabled pack was applied"
grep -q "Error loading mods" stderr.txt && fail "the mods failed to load: $(cat stderr.txt)"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout.txt
  echo "--- stderr"; cat stderr.txt
  exit 1
fi
echo "program sound pack test passed"
