#!/usr/bin/env bash
# The program as a user starts it, on a virtual X screen with SDL's disk audio driver: its window is
# found by title at 1280 x 720, the UI draws the launcher (its panel over the whole window, the column
# of options and the version in the bottom-left corner), the sound device opened, the mods folder scanned, a
# close request (SIGTERM reaches SDL as a quit event) ends it with status 0, a fault
# signal leaves crash_log.txt behind, and the window destroyed from outside ends it with one line.
# Usage: program_window_test.sh <path to harrowmark>
set -uo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$program"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Portable mode keeps the program's files in this folder instead of the user's.
touch portable.txt
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
# shellcheck source=program_common.sh
. "$here/program_common.sh"

# ---- The window, its picture, and a close request
# The mods folder the program scans at start: a folder package and a file that is no package.
mkdir -p mods/sample
echo "not a mod" >mods/readme.txt
"$program" >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window titled 'Harrowmark: Cinder Front Unbound'"
  kill -KILL $pid
else
  geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
  [ "$geometry" = "1280x720" ] || fail "window is $geometry, not 1280x720"
  # The first frames take a moment on a CPU renderer; the text is white on a dark background.
  lit=0
  for _ in $(seq 1 50); do
    import -window root shot.png
    pos=$(xdotool getwindowgeometry "$window" | awk '/Position/ {print $2}')
    x=${pos%,*}; y=${pos#*,}
    # The band of the first option, "Load ROM": white text in the middle of the window.
    lit=$(convert shot.png -crop "1280x120+$x+$((y + 240))" +repage -colorspace gray -threshold 80% \
          -format "%[fx:mean*100000]" info: | cut -d. -f1)
    [ "${lit:-0}" -gt 500 ] && break
    sleep 0.2
  done
  [ "${lit:-0}" -gt 500 ] || fail "the launcher's first option is not on screen (lit ${lit} per 100000)"
  # The UI's panel, not the render context's black, fills the window: its corner has the palette's
  # first background colour (2, 7, 18 with green and blue swapped by the program).
  px="p{$((x + 8)),$((y + 8))}"
  corner=$(convert shot.png -format "%[fx:round(255*$px.r)],%[fx:round(255*$px.g)],%[fx:round(255*$px.b)]" info:)
  IFS=, read -r cr cg cb <<<"$corner"
  if [ $((${cr:-255} > 4 || ${cg:-0} < 16 || ${cg:-0} > 20 || ${cb:-0} < 5 || ${cb:-0} > 9)) -ne 0 ]; then
    fail "the window's corner is $corner, not the UI's background"
  fi
  # The version in the bottom-left corner.
  version=$(convert shot.png -crop "120x24+$x+$((y + 696))" +repage -colorspace gray -threshold 60% \
            -format "%[fx:mean*100000]" info: | cut -d. -f1)
  [ "${version:-0}" -gt 300 ] || fail "the version is not in the bottom-left corner (lit ${version} per 100000)"
  # Judged by its status, not timed: a loaded machine's queued frames alone can take seconds to drain.
  # A program that never ends is killed after two minutes and fails.
  kill -TERM $pid
  for _ in $(seq 1 600); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 $pid 2>/dev/null; then
    kill -KILL $pid
    wait $pid 2>/dev/null
    fail "still running two minutes after a close request"
  else
    wait $pid
    status=$?
    [ $status -eq 0 ] || fail "exit status $status after a close request"
  fi
fi
grep -q "Continuing without sound." stderr.txt && fail "the sound device did not open"
grep -qx "Skipping non-mod readme.txt" stdout.txt || fail "the mods folder's scan did not skip readme.txt"
grep -qx "Opening mod sample" stdout.txt || fail "the mods folder's scan did not open the folder package"

# ---- A fault writes the crash report
rm -f crash_log.txt
"$program" >stdout2.txt 2>stderr2.txt &
pid=$!
if wait_for_window >/dev/null; then
  kill -SEGV $pid
  for _ in $(seq 1 100); do [ -s crash_log.txt ] && break; sleep 0.1; done
  if [ -s crash_log.txt ]; then
    head -n 1 crash_log.txt | grep -qx "Harrowmark: Cinder Front Unbound crashed." || fail "crash_log.txt: $(head -n 2 crash_log.txt)"
    grep -q "^Exception: access violation (code 0xC0000005)$" crash_log.txt || fail "crash_log.txt names no access violation"
  else
    fail "no crash_log.txt after SIGSEGV"
  fi
else
  fail "no window for the crash run"
fi
# The crash box waits for the user; the test closes the program itself, and the box with it: the box
# is a process of its own that would outlive the program and show through the next step. The program
# is stopped first, so that it starts no box between the two.
kill -STOP $pid 2>/dev/null
pkill -KILL -P $pid 2>/dev/null
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null

# ---- The window destroyed from outside ends the program with one line; no mod is blamed, no box shown
"$program" >stdout3.txt 2>stderr3.txt &
pid=$!
if window=$(wait_for_window); then
  xdotool windowclose "$window"
  for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then
    fail "the program did not end when its window was destroyed"
    kill -KILL $pid
  fi
  wait $pid
  status=$?
  [ $status -eq 1 ] || fail "exit status $status after the window was destroyed"
  [ "$(grep -c "its window or display is gone, so the program ends.$" stderr3.txt)" = 1 ] ||
    fail "not one line saying the window is gone: $(cat stderr3.txt)"
  grep -q "Fatal error in mod\|X Error of failed request\|UI context" stderr3.txt && fail "stderr: $(cat stderr3.txt)"
  [ -z "$(xdotool search --onlyvisible --class '^zenity$' 2>/dev/null)" ] || fail "a box was shown"
else
  fail "no window for the destroyed-window run"
  kill -KILL $pid 2>/dev/null
fi

if [ $failures -ne 0 ]; then
  echo "--- stderr"; cat stderr.txt stderr2.txt stderr3.txt
  exit 1
fi
echo "program window test passed"
