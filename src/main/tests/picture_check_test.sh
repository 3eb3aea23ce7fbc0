#!/usr/bin/env bash
# picture_check and the program tests' `matches` (program_common.sh) as the program tests use them, on
# copies of a reviewed golden in a scratch folder: a missing golden fails and leaves its picture for
# review beside the screenshot, never in the golden's folder; a screenshot equal to its golden matches;
# the mode menu with its mode erased (a few hundred pixels, under the share of the whole picture) fails.
# Usage: picture_check_test.sh <picture_check> <golden folder>
set -uo pipefail
picture_check=$(realpath "$1")
goldens_dir=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=program_common.sh
. "$here/program_common.sh"

cp "$goldens_dir/game_menu.png" "$work/game_menu.png"
mkdir "$work/goldens"

# ---- no golden: exit 3, nothing written where the golden belongs, the picture kept in review/
out=$("$picture_check" "$work/game_menu.png" "$work/goldens/game_menu.png")
status=$?
[ $status -eq 3 ] || fail "a missing golden gave status $status, not 3"
[ -e "$work/goldens/game_menu.png" ] && fail "a missing golden was written into the golden folder"
cmp -s "$work/game_menu.png" "$work/review/game_menu.png" || fail "the picture was not kept in review/ for its review"
case $out in
  *"$work/review/game_menu.png"*) ;;
  *) fail "the failure does not name the picture to review: $out" ;;
esac
goldens=$work/goldens
matches game_menu.png && fail "matches passed a picture without a golden"
[ -e "$work/goldens/game_menu.png" ] && fail "matches wrote a missing golden"

# ---- the golden itself matches; the menu without its mode's name (BATTLE) does not
goldens=$goldens_dir
matches game_menu.png || fail "the golden does not match itself"
convert "$goldens_dir/game_menu.png" -fill "rgb(47,71,110)" -draw "rectangle 318,169 374,183" "$work/game_menu.png"
matches game_menu.png && fail "the mode menu without its mode matched the golden"

if [ $failures -ne 0 ]; then
  exit 1
fi
echo "picture check test passed"
