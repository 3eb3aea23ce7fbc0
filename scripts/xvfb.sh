#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb), a 1920 x 1080 screen at 24 bits unless
# `--screen WxHxD` names another. The suite, its program tests and the window demo all start their
# displays here.
# The server chooses its display number itself (-displayfd): it takes the first one whose sockets it can
# bind, the abstract socket included. Choosing by the lock files in /tmp, as xvfb-run -a does, lets two
# suites whose /tmp differ (a fresh system's in a chroot beside the machine's own) take the same number;
# they share the abstract sockets, which clients try first, so one suite's programs drew on the other's
# display.
# The server does not reset when its last client leaves (-noreset). By default Xvfb resets then, and a
# client that connects during the reset is dropped without a word (XOpenDisplay fails, nothing on
# stderr): four programs opening and closing the display side by side lost 74 of 1,200 connections so,
# none with -noreset. A suite whose short display tests come and go meets that moment now and then.
# Usage: scripts/xvfb.sh [--screen WxHxD] command [argument ...]
set -euo pipefail
screen=1920x1080x24
if [ "${1:-}" = --screen ]; then
  screen=$2
  shift 2
fi
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp 3>"$number" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$number"' EXIT
for _ in $(seq 1 300); do
  [ -s "$number" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$number" ]; then
  echo "xvfb.sh: the virtual display did not start" >&2
  exit 1
fi
status=0
DISPLAY=:$(tr -d '\n' <"$number") "$@" || status=$?
exit "$status"
