#!/usr/bin/env bash
# What a user sees of a fight and of a lost vehicle in the real program with in-between frames on: the
# Graphics settings' Framerate set to Manual at 60 in the stored settings (graphics.json, as a user's
# earlier run leaves them; the virtual screen's rate reads 0, so Display would make no in-between
# frame), a one-player match without cheats on the project's synthetic cartridge, started with --game,
# and the default keys on a virtual X screen with a window manager (openbox) and portable mode. Every
# picture the window shows from the start of play on is recorded by window_frames, which reads the
# window faster than it changes and measures each picture over the view's parts:
# - the fight: the player's vehicle fires (Z and B held) while the computer sides' fire meets it, until
#   the fire takes it or the C buttons (the four arrow keys) give it up, and the next one fights on, for
#   50 s of play in all; the fight's blasts (a vehicle's end among them) tint every view for a few
#   game frames, of which a loaded machine shows only some, and no picture may be mostly orange (half of the window or more of the tint's hue: the opaque tint covers
#   all of it, the translucent one at most a few hundredths, its orange over the green ground and the
#   black sky too pale);
# - the loss: from the first picture without the vehicle's HUD bar on, the window shows the wreck's
#   camera (no bar), then the new vehicle's close-up at its spawn (a bar, and no vehicle whole in the
#   view: its red over the view's whole width, at the top edge, or none), then the new vehicle's view
#   (the vehicle whole between the HUD's corners, off the edges), in this order, until that view has
#   held for a second and a half. A picture of a view the sequence has left fails: an older game frame
#   shown after a newer one, or a camera cut blended into an in-between picture (the wreck's ground
#   with the new vehicle half way to its spawn's close-up).
# The pictures of a failure are kept in the scratch folder the failure names.
# Usage: program_match_loss_test.sh <harrowmark> <make_test_rom> <picture_check> <window_frames> <golden folder>
set -uo pipefail
program=$(realpath "$1")
make_rom=$(realpath "$2")
picture_check=$(realpath "$3")
window_frames=$(realpath "$4")
goldens=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HM_INSIDE_XVFB:-}" ]; then
  HM_INSIDE_XVFB=1 exec "$here/../../../scripts/xvfb.sh" "$here/$(basename "$0")" "$@"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
keep=0
# The recorded pictures stay for a look when the test failed.
end_test() {
  [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null
  if [ $keep = 1 ]; then
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    echo "the recorded pictures are kept in $work/frames (listed in $work/frames.txt)"
  else
    end_work
  fi
}
trap end_test EXIT
mkdir "$work/app" "$work/roms" "$work/frames"
cd "$work/app" || exit 1
touch portable.txt
echo '{"rr_option": "Manual", "rr_manual_value": 60}' >graphics.json
export SDL_AUDIODRIVER=dummy
export GSETTINGS_BACKEND=memory
# shellcheck source=program_common.sh
. "$here/program_common.sh"

"$make_rom" "$work/roms" || { echo "FAIL: make_test_rom"; exit 1; }
cp "$work/roms/cartridge.z64" hmcf.n64.us.1.0.z64

# The recorder's lines: number, milliseconds, the bar's lit share, the orange share, the red box.
frames=$work/frames.txt
# The view of the last picture recorded: W without the HUD's bar (the wreck's camera, or no vehicle
# yet), S with the bar and no vehicle whole in the view (the spawn's close-up), V with the vehicle
# whole (x 200 to 1079 is the red's span, the HUD's corners left out); O for a mostly orange picture,
# which shows no view.
classify='
  function view() {
    if ($4 >= 0.5) return "O"
    if ($3 < 0.02) return "W"
    if ($5 == "-") return "S"
    if ($5 > 208 && $7 < 1071 && $6 > 8 && $8 < 711 && $7 - $5 >= 120 && $8 - $6 >= 80) return "V"
    return "S"
  }'
last_view() { awk "$classify"' END {if (NR > 0) print view(); else print "-"}' "$frames"; }
# True when the last picture shows one of the views VIEWS names (W, S or V, or several).
view_is() {  # views
  case "$1" in *"$(last_view)"*) return 0 ;; esac
  return 1
}
# Waits up to SECONDS for the last picture to show one of the views VIEWS names.
wait_view() {  # views seconds
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    end_if_crashed
    view_is "$1" && return 0
    sleep 0.2
  done
  return 1
}
# Waits up to SECONDS until the new vehicle's view (V) has held for a second and a half in the pictures
# after the FIRST-th.
wait_settled() {  # first seconds
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    end_if_crashed
    awk -v first="$1" "$classify"'
      BEGIN {since = -1}
      NR > first {v = view(); if (v == "V") {if (since < 0) since = $2} else if (v != "O") since = -1}
      END {exit !(since >= 0 && $2 - since >= 1500)}' "$frames" && return 0
    sleep 0.2
  done
  return 1
}

xdotool mousemove 0 0
"$program" --game hmcf >stdout.txt 2>stderr.txt &
pid=$!
if ! window=$(wait_for_window); then
  fail "no window"
else
  title_to_play
  started=$SECONDS
  "$window_frames" "$window" "$work/frames" 150 >"$frames" 2>"$work/recorder.txt" &
  recorder=$!

  # ---- the fight: the vehicle fires (Z and B held) while the computer sides' fire meets it, until the
  # fire takes it (in some fifteen seconds) or, after twenty-five, the C buttons (the four arrow keys)
  # held give it up. The fight's blasts tint every view (a vehicle given up blows up too, but its
  # blast's tint is seldom shown on a loaded machine).
  if ! wait_view V 60; then
    fail "play showed no player's vehicle within a minute"
  else
    fought=$(wc -l <"$frames")
    activate "$window"
    xdotool keydown q Shift_L
    if wait_view W 25; then
      echo "the computer sides' fire took the vehicle"
    else
      echo "the fire did not take the vehicle within 25 s: the C buttons give it up"
      activate "$window"
      xdotool keydown Up Down Left Right
      wait_view W 20
      xdotool keyup Up Down Left Right
    fi
    xdotool keyup q Shift_L
    if ! view_is W; then
      fail "the four arrow keys held did not give the vehicle up (its bar is still lit)"
    else
      # ---- the next vehicle: A (Space) on the vehicle choice, which opens a moment after the loss,
      # until it comes. Each press is held for a second: a frame on a loaded machine can outlast a
      # quarter of a second, and a press held through no frame is not seen.
      lost=$SECONDS
      end=$((SECONDS + 60))
      while [ $SECONDS -lt $end ] && ! view_is SV; do
        activate "$window"
        xdotool keydown space
        sleep 1
        xdotool keyup space
        sleep 0.5
      done
      echo "the next vehicle came $((SECONDS - lost)) s after the loss"
      # The fight goes on with it, for as long as its camera takes to come behind it and hold, and then
      # up to 50 s of play in all.
      activate "$window"
      xdotool keydown q Shift_L
      wait_settled "$fought" 30 || fail "the new vehicle's view did not come and hold for a second and a half"
      while [ $((SECONDS - started)) -lt 50 ]; do
        end_if_crashed
        sleep 0.5
      done
      xdotool keyup q Shift_L
    fi
  fi
  kill "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
  recorder=
  echo "recorded $((SECONDS - started)) s of play: $(tail -n 1 "$work/recorder.txt")"

  # ---- no picture mostly orange, through the whole fight
  orange=$(awk '$4 >= 0.5 {printf "%s (%.0f %% at %.1f s) ", $1, 100 * $4, $2 / 1000}' "$frames")
  [ -z "$orange" ] || fail "pictures mostly orange (half of the window or more of the tint's hue): $orange"
  echo "the most orange picture: $(awk 'BEGIN {m = 0} $4 > m {m = $4} END {printf "%.1f %%", 100 * m}' "$frames") of the window"

  # ---- the views after the loss in their order, once each
  # The new vehicle may be lost too, before its view has held: the computer sides make for the
  # player's vehicle and wait where they took it, beside the spawn. The wreck's camera again, over
  # three pictures or more and a second or more, is such a loss: after the new vehicle's view it ends
  # the sequence, and in the spawn's close-up the sequence starts again from it. A picture or two of
  # it is an older frame shown late.
  order=$(awk -v first="${fought:-0}" "$classify"'
    NR > first && view() != "O" {n++; v[n] = view(); t[n] = $2; id[n] = $1}
    END {
      rank["W"] = 1; rank["S"] = 2; rank["V"] = 3; at = 0; since = -1
      for (i = 1; i <= n; i++) {
        if (!lost && v[i] != "W") continue
        lost = 1
        if (v[i] == "W" && at >= 2) {
          for (j = i; j <= n && v[j] == "W"; j++) {}
          if (j - i >= 3 && t[j <= n ? j : n] - t[i] >= 1000) {
            if (at == 3) break
            at = 1; last = "W"; since = -1; seen = seen "W"; i = j - 1
            continue
          }
        }
        seen = seen v[i]
        if (rank[v[i]] < at && rank[last] == at)
          back = back sprintf("%s (%s after %s at %.1f s) ", id[i], v[i], last, t[i] / 1000)
        if (rank[v[i]] > at) at = rank[v[i]]
        last = v[i]
        if (v[i] != "V") since = -1
        else if (since < 0) since = t[i]
        else if (t[i] - since >= 1500) break
      }
      gsub(/W+/, "W", seen); gsub(/S+/, "S", seen); gsub(/V+/, "V", seen)
      print seen "|" back
    }' "$frames")
  echo "the views after the loss, in order: ${order%%|*} (W the wreck's camera, S the spawn's close-up, V the new vehicle's view)"
  if [ -n "${order#*|}" ]; then
    fail "after the loss the window went back to a view it had left, in pictures ${order#*|}"
  fi
  case "${order%%|*}" in
    W*S*V) ;;
    *) fail "after the loss the window did not show the wreck's camera, the spawn's close-up and the new vehicle's view" ;;
  esac
fi
kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null
wait_for_end
kill -KILL "$pid" 2>/dev/null

[ -f crash_log.txt ] && fail "the game crashed: $(head -n 4 crash_log.txt | tr '\n' ' ')"
grep -l -E "runtime error:|AddressSanitizer" stderr.txt && fail "the sanitizers reported a fault"

if [ $failures -ne 0 ]; then
  keep=1
  echo "--- stdout"; tail -n 40 stdout.txt
  echo "--- stderr"; tail -n 40 stderr.txt
  exit 1
fi
echo "program match loss test passed"
