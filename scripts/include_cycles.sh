#!/bin/sh
# Prints the pairs of game/ folders whose product sources include each other both ways; the aim is
# none, and it fails when there is one. Tests, benches, fuzz harnesses and the test worlds (any file that takes a testing header) are
# left out: they may reach across.
cd "$(dirname "$0")/../game" || exit 1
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
both=$(while read -r a b; do
  if [ "$a" \< "$b" ] && grep -qx "$b $a" "$edges"; then echo "$a <-> $b"; fi
done < "$edges")
[ -z "$both" ] || { echo "$both"; exit 1; }
