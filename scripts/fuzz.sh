#!/usr/bin/env bash
# Builds the fuzz targets (clang, every library instrumented for coverage, under
# AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz/ and runs
# each for the given seconds (default 600), a few at a time
# (QUORVEX_FUZZ_JOBS, default 4); then prints each target's executions.
# Targets to run may be named after the seconds. What a run finds new stays in
# build-fuzz/fuzz/corpus/<target>/, a crash in build-fuzz/fuzz/<target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
jobs=${QUORVEX_FUZZ_JOBS:-4}

if [ -f build-fuzz/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$' build-fuzz/CMakeCache.txt; then
  rm -rf build-fuzz
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -Wno-dev -DQUORVEX_SANITIZE=ON -DQUORVEX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets

out=build-fuzz/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$out"/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi

# The targets that read files write each input to a temporary folder: one in
# memory keeps the disk's flushes from setting the pace.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export QT_QPA_PLATFORM=offscreen QUORVEX_SOURCE_DIR="$PWD"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0
run() {
  local name=$1
  set +e
  "$out/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "$out/corpus/$name" "$out/seeds/$name" >"$out/$name.log" 2>&1
  echo $? >"$out/$name.rc"
}
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  rm -f "$out/$name.rc"
  run "$name" &
done
wait

failed=0
for name in "${targets[@]}"; do
  if [ "$(cat "$out/$name.rc" 2>/dev/null)" = 0 ]; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -1)
  printf '%-20s %12s executions  %s\n' "$name" "${runs:-?}" "$status"
  if [ "$status" != ok ]; then
    grep -m5 -E 'ERROR|SUMMARY|runtime error' "$out/$name.log" | sed 's/^/    /' || true
  fi
done
exit $failed
