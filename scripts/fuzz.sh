#!/usr/bin/env bash
# Builds every libFuzzer harness (*_fuzz.cpp) with clang and runs each for SECONDS (default 60).
# A harness's seed inputs, if any, are in a folder named like it under testdata/fuzz/; new inputs that
# libFuzzer finds are kept in build/fuzz/corpus/<name>, and the inputs it reports (crashes, slow units)
# in build/fuzz/artifacts/. Harnesses run side by side, FUZZ_JOBS at a time
# (default: half the cores, each harness is one process); each one's output is kept in
# build/fuzz/logs/<name>.txt, and a harness that fails has its report printed and fails the script.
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
# Seconds one input may take before it counts as a hang: every harness answers an input in milliseconds,
# but beside a loaded machine's builds one can take a few seconds, which must not fail the run.
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
mkdir -p build/fuzz/logs
run_one() {
  local f=$1 corpus=build/fuzz/corpus/$1 log=build/fuzz/logs/$1.txt
  mkdir -p "$corpus" build/fuzz/artifacts
  local seeds=()
  while IFS= read -r d; do seeds+=("$d"); done < <(find . -path ./build -prune -o -type d -path "*/testdata/fuzz/$f" -print)
  local exe
  exe=$(find build/fuzz -type f -name "$f" -perm -u+x | head -1)
  if "$exe" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb="${malloc_limit_mb[$f]:-64}" \
      -print_final_stats=0 -artifact_prefix="build/fuzz/artifacts/$f-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "== $f (${seconds}s): $(grep -E '^(#[0-9]+|Done)' "$log" | tail -1)"
  else
    echo "== $f FAILED"
    tail -60 "$log"
    return 1
  fi
}
failed=0
running=0
for f in "${fuzzers[@]}"; do
  run_one "$f" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
