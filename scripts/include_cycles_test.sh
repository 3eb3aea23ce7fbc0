#!/bin/sh
# The loop finder of game/'s folder includes, on small planted trees: a loop of three folders and one of
# two fail naming their folders, a chain passes, and a test's include across does not count.
script="$(dirname "$0")/include_cycles.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
plant() {  # plant FILE INCLUDED...
  mkdir -p "$root/$(dirname "$1")"
  f=$1; shift
  for h in "$@"; do echo "#include \"$h\""; done > "$root/$f"
}
expect() {  # expect WHAT STATUS [FOLDER...]
  what=$1 status=$2; shift 2
  out=$(sh "$script" "$root"); got=$?
  if [ "$got" != "$status" ]; then echo "$what: exit $got, not $status"; echo "$out"; fail=1; fi
  for d in "$@"; do
    echo "$out" | grep -qx "  $d" || { echo "$what: the loop does not name $d"; echo "$out"; fail=1; }
  done
}
plant a/x.hpp b/y.hpp
plant b/y.hpp c/z.hpp
plant c/z.hpp
plant c/z_test.cpp a/x.hpp
expect "a chain, a test reaching back" 0
plant c/w.cpp a/x.hpp
expect "a loop of three folders" 1 a b c
rm "$root/c/w.cpp"
plant c/world.hpp testing/game_world.hpp a/x.hpp
expect "a test world reaching back" 0
plant b/v.cpp a/x.hpp
expect "a loop of two folders" 1 a b
exit $fail
