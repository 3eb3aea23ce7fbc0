#!/usr/bin/env bash
# Formats the project's C++ files with the house style (.clang-format), or only the files given.
#   scripts/format.sh [--check] [file ...]
# --check changes nothing and fails when a file would change.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if (($#)); then
  # Only C++ sources: anything else given (a CMakeLists.txt, a script) is left alone, not mangled.
  files=()
  for f in "$@"; do
    case "$f" in *.cpp | *.hpp | *.h) files+=("$f") ;; esac
  done
else
  mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
fi
((${#files[@]})) || exit 0
if ((check)); then
  clang-format-14 --dry-run -Werror "${files[@]}"
else
  clang-format-14 -i "${files[@]}"
fi
