#!/usr/bin/env bash
# Builds every libFuzzer harness (*_fuzz.cpp) with clang and runs each for SECONDS (default 60).
# A harness's seed inputs, if any, are in a folder named like it under testdata/fuzz/; new inputs that
# libFuzzer finds are kept in build/fuzz/corpus/<name>. A crash stops the script with the harness's report.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHM_FUZZ=ON \
  -DHM_BUILD_TESTS=ON -DHM_WERROR=ON >/dev/null
mapfile -t fuzzers < <(grep -v '^$' build/fuzz/fuzzers.txt || true)
if ((${#fuzzers[@]} == 0)); then
  echo "no fuzzers"
  exit 0
fi
cmake --build build/fuzz -j "$(nproc)" --target "${fuzzers[@]}"
declare -A malloc_limit_mb=([kiln_mods_bps_patch_fuzz]=512)
# Seconds one input may take: the shader import reads a DLL in well under a second, so a slow input is a hang.
declare -A input_timeout=([lsfg_shader_import_fuzz]=2)
for f in "${fuzzers[@]}"; do
  corpus=build/fuzz/corpus/$f
  mkdir -p "$corpus"
  seeds=()
  while IFS= read -r d; do seeds+=("$d"); done < <(find . -path ./build -prune -o -type d -path "*/testdata/fuzz/$f" -print)
  echo "== $f (${seconds}s)"
  exe=$(find build/fuzz -type f -name "$f" -perm -u+x | head -1)
  "$exe" -max_total_time="$seconds" -timeout="${input_timeout[$f]:-10}" -malloc_limit_mb="${malloc_limit_mb[$f]:-64}" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>&1 | tail -3
done
