#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, through xvfb-run on a free display number), a
# 1920 x 1080 screen at 24 bits unless `--screen WxHxD` names another. The suite, its program tests and
# the window demo all start their displays here.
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
exec xvfb-run -a -s "-screen 0 $screen -noreset" "$@"
