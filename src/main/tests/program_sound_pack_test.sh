#!/usr/bin/env bash
# A sound pack at a game start, in the program as a user starts it: the game's ROM image (synthetic, with
# the game's sound bank) stored in the application folder, two zipped packs in the mods folder, one of
# them enabled. Started into the game, the program replaces the enabled pack's effect in the image before
# the game runs and says so; the disabled pack is left alone. A third pack of under a kilobyte, enabled
# too, holds sounds that would take minutes and gigabytes to convert: each gets its "no room" line and the
# game starts as soon as without it.
# Usage: program_sound_pack_test.sh <harrowmark> <make_test_rom>
set -uo pipefail
program=$(realpath "$1")
make_rom=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$program" "$make_rom"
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
# A mono 8-bit WAV of silence: rate, frames, file.
silent_wav() {
  # A 32-bit little-endian field.
  le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24)))"; }
  {
    printf 'RIFF'; le32 $((36 + $2)); printf 'WAVEfmt '; le32 16
    printf '\x01\x00\x01\x00'; le32 "$1"; le32 "$1"; printf '\x01\x00\x08\x00'
    printf 'data'; le32 "$2"
    head -c "$2" /dev/zero | tr '\0' '\200'
  } >"$3"
}
mkdir mods
pack tone 1000
pack other 500
# 7 Hz for 40,000 frames, and one second at the game's rate played ten octaves down: 126 and 40 million
# samples at the game's rate.
mkdir -p build_hostile/sfx
silent_wav 7 40000 build_hostile/sfx/BANK_00_INSTR_0003.wav
silent_wav 22050 22050 build_hostile/sfx/BANK_00_INSTR_0004.wav
echo '{"sfx": {"BANK_00_INSTR_0004": {"semitones": -130}}}' >build_hostile/hmcf_audio.json
(cd build_hostile && zip -q -9 -r ../mods/hostile.zip sfx hmcf_audio.json) || fail "zip failed for hostile"
[ "$(stat -c %s mods/hostile.zip)" -lt 1024 ] || fail "the hostile pack is $(stat -c %s mods/hostile.zip) bytes"
cat >mods.json <<'JSON'
{"enabled_mods": ["tone", "hostile"], "mod_order": ["tone", "other", "hostile"], "latest_game_mode": ""}
JSON


started=$(date +%s)
"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
wait_for_line stdout.txt "^Initializing kiln heap" 600 || fail "the game did not start"
took=$(($(date +%s) - started))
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
for slot in 0003 0004; do
  grep -qx "Sound pack hostile: no room for sfx/BANK_00_INSTR_$slot.wav." stderr.txt ||
    fail "no \"no room\" line for the hostile pack's slot $slot"
done
grep -q "Sound pack hostile: .* effects replaced" stdout.txt && fail "the hostile pack replaced an effect"
# Converting those two sounds took minutes; the start without them takes seconds even with sanitizers.
[ "$took" -le 30 ] || fail "the game took $took s to start"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout.txt
  echo "--- stderr"; cat stderr.txt
  exit 1
fi
echo "program sound pack test passed"
