#!/usr/bin/env bash
# A mod's HD texture pack as a user switches it, in the program with the stand-in game sending frames, on
# a virtual X screen with a window manager (openbox), clicks sent with xdotool: a zipped pack (".lmz",
# as the installer accepts it) in the mods folder, switched off in the saved mod list, is opened as a mod
# at the start (not skipped); during the game Escape opens the settings, the Mods tab lists it, and its
# toggle switches it on: at the next frame the texture cache holds the pack, and says so; the toggle
# again takes it out.
# Usage: program_texture_pack_test.sh <path to harrowmark_stand_in> <path to picture_check>
set -uo pipefail
stand_in=$(realpath "$1")
picture_check=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$stand_in" \
    "$picture_check"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
touch portable.txt
export SDL_AUDIODRIVER=dummy
export HM_STAND_IN_FRAMES=1
# shellcheck source=program_common.sh
. "$here/program_common.sh"
# Clicks at a point of the window's 1280 x 720 picture.
click() {
  activate "$window"
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.5
  xdotool click 1
  # A new page is built and laid out at the next frames; a loaded machine draws slowly.
  sleep 3
}

# Where the menu's parts are in the 1280 x 720 window: the Mods tab, and the selected mod's toggle.
tab_mods="935 68"
mod_toggle="478 576"

python3 - <<'PY'
import os, struct, zipfile, zlib
rom = bytearray(0x200000)
rom[0:4] = bytes([0x80, 0x37, 0x12, 0x40])
rom[0x20:0x20 + 17] = b"HarrowmarkStandIn"
open("standin.n64.z64", "wb").write(rom)
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
rows = b''.join(b'\x00' + b'\xff\x00\x00\xff' * 4 for _ in range(4))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 6, 0, 0, 0)) + \
      chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
os.makedirs("mods")
with zipfile.ZipFile("mods/retro.lmz", "w") as z:
    z.writestr("lumo.json", '{"configuration":{"configurationVersion":3,"hashVersion":5},"textures":'
               '[{"path":"red","hashes":{"lumo":"000000000000a1a1"},"operation":"stall"}]}')
    z.writestr("red.png", png)
PY
cat >mods.json <<'JSON'
{"enabled_mods": [], "mod_order": ["retro"], "latest_game_mode": ""}
JSON

"$stand_in" --game standin >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  # The first frames take a moment on a CPU renderer.
  sleep 4
  grep -qx "Opening mod retro" stdout.txt || fail "the pack was not opened as a mod"
  grep -q "Skipping non-mod retro" stdout.txt && fail "the mods folder's scan skipped the pack"
  grep -q "texture packs" stderr.txt && fail "a pack switched off in the mod list was loaded"

  # The tab is clicked once the settings show: a click before them goes to the game.
  shot before_settings.png
  press Escape
  wait_for_change before_settings.png || fail "Escape did not open the settings"
  sleep 1
  # shellcheck disable=SC2086
  click $tab_mods
  # shellcheck disable=SC2086
  click $mod_toggle
  wait_for_line stderr.txt "texture packs in force: retro ($work/mods/retro.lmz)" ||
    fail "the toggle did not bring the pack into the texture cache: $(grep 'texture packs' stderr.txt)"
  [ "$(jq -c .enabled_mods mods.json 2>/dev/null)" = '["retro"]' ] ||
    fail "the mod list stored $(jq -c .enabled_mods mods.json 2>/dev/null)"
  # shellcheck disable=SC2086
  click $mod_toggle
  wait_for_line stderr.txt "texture packs: none in force" || fail "the toggle did not take the pack out again"
  kill -0 "$pid" 2>/dev/null || fail "the program ended while the pack was switched"
fi
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# A sanitized build reports what it finds on stderr and goes on.
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout.txt
  echo "--- stderr"; cat stderr.txt
  exit 1
fi
echo "program texture pack test passed"
