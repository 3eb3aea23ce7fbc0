#!/bin/sh
# Prints the loops among game/ folders' includes (a includes b, b includes c, ... back to a), of any
# length; the aim is none, and it fails when there is one. Tests, benches, fuzz harnesses and the test
# worlds (any file that takes a testing header) are left out: they may reach across. tsort names the
# folders of each loop it meets; a mended loop may reveal another through the same folders.
# usage: include_cycles.sh [GAME_DIR]   (game/ beside this script by default)
cd "${1:-$(dirname "$0")/../game}" || exit 1
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for d in */; do
  d=${d%/}
  [ "$d" = testing ] && continue
  find "$d" \( -name '*.cpp' -o -name '*.hpp' \) ! -name '*_test*' ! -name '*_bench*' ! -name '*_fuzz*' \
    ! -path '*/testing/*' | while read -r f; do
      grep -q '#include "\(kiln/\)\?testing/' "$f" && continue
      grep -ho '#include "[a-z0-9_]*/' "$f" | sed 's/#include "//; s#/##'
    done | sort -u | while read -r t; do
      [ "$t" != "$d" ] && [ "$t" != testing ] && [ -d "$t" ] && echo "$d $t"
    done
done | sort -u > "$edges"
loops=$(tsort < "$edges" 2>&1 >/dev/null | sed 's/^tsort: -: input contains a loop:/a loop through:/; s/^tsort: /  /')
[ -z "$loops" ] || { echo "$loops"; exit 1; }
