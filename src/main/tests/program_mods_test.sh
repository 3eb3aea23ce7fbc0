#!/usr/bin/env bash
# Mods at a game start, in the program as a user starts it (with the stand-in game, whose mod game id
# is "standin"): the enabled mods of the mods folder are loaded in order; a mod whose required
# dependency is too old stops the start with the error the user reads; once the dependency is new
# enough the game starts with the mod heap placed at the mods' load address.
# Usage: program_mods_test.sh <path to the stand-in program>
set -uo pipefail
stand_in=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$here/$(basename "$0")" "$stand_in"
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

# Waits up to 20 s for a line matching the pattern in the file.
wait_for_line() {
  for _ in $(seq 1 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

run_game() {  # stdout file, stderr file, pattern to wait for in stderr or stdout
  "$stand_in" --game standin >"$1" 2>"$2" &
  pid=$!
  wait_for_line "$3" "$4"
  found=$?
  kill -KILL $pid 2>/dev/null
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

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout1.txt stdout2.txt
  echo "--- stderr"; cat stderr1.txt stderr2.txt
  exit 1
fi
echo "program mods test passed"
