#!/usr/bin/env bash
# Mods at a game start, in the program as a user starts it (with the stand-in game, whose mod game id
# is "standin"): the enabled mods of the mods folder are loaded in order; a mod whose required
# dependency is too old stops the start with the error the user reads; once the dependency is new
# enough the game starts with the mod heap placed at the mods' load address. A C code mod built by the
# MIPS cross compiler is compiled again at the start and the heap begins above its sections; a code mod
# importing what nobody exports stops the start with the composed error, in a box that is a program of
# its own and goes with the program.
# Usage: program_mods_test.sh <path to the stand-in program> <path to elf_to_mod_symbols>
set -uo pipefail
stand_in=$(realpath "$1")
elf_to_mod_symbols=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$here/$(basename "$0")" "$stand_in" \
    "$elf_to_mod_symbols"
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
 "minimum_kiln_version": "0.1.0"}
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
  "$stand_in" --game standin >stdout5.txt 2>stderr5.txt &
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
    left=$(pgrep -f -- "^$stand_in --game standin" || true)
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

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat stdout1.txt stdout2.txt stdout3.txt stdout4.txt stdout5.txt
  echo "--- stderr"; cat stderr1.txt stderr2.txt stderr3.txt stderr4.txt stderr5.txt
  exit 1
fi
echo "program mods test passed"
