#!/usr/bin/env bash
# Builds everything and runs every test: the whole tree once with g++, then the
# whole tree again with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# then (with QUORVEX_TSAN=1) once more under ThreadSanitizer for the unit and
# ui tests. QUORVEX_BASELIB_ONLY=1 keeps the sanitizer passes to
# the base library and platform/win32 (a quicker local run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
# CI holds the tree to no warnings.
werror=OFF
[ "${CI:-}" = true ] && werror=ON

cmake -S . -B build -G Ninja -Wno-dev -DQUORVEX_WERROR=$werror >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --repeat until-pass:2 -j "$jobs" --timeout 300

baselib_only=OFF
[ -n "${QUORVEX_BASELIB_ONLY:-}" ] && [ "${QUORVEX_BASELIB_ONLY}" != 0 ] && baselib_only=ON
# A folder configured earlier with another compiler starts afresh.
if [ -f build-san/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$' build-san/CMakeCache.txt; then
  rm -rf build-san
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-san -G Ninja -Wno-dev -DQUORVEX_SANITIZE=ON \
  -DQUORVEX_WERROR=$werror -DQUORVEX_BASELIB_ONLY=$baselib_only >/dev/null
cmake --build build-san -j "$jobs"
# The fuzz targets run a few seconds each here (label fuzz); scripts/fuzz.sh runs them long.
# Leaks inside uninstrumented system libraries (fonts, Qt's platform plugins)
# are theirs, not ours: scripts/lsan.supp names them.
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  ctest --test-dir build-san --output-on-failure --repeat until-pass:2 -j "$jobs" --timeout 300 -LE e2e
# The whole program loads real pages in the browser engine, whose own sized
# deletes do not match its allocations; our code is checked for that above.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:new_delete_type_mismatch=0 \
  ctest --test-dir build-san --output-on-failure --repeat until-pass:2 -j "$jobs" --timeout 300 -L e2e

# ThreadSanitizer: the unit and ui tests (the whole program's journeys and the
# kill tests run long under it and add no thread of their own). The build's
# tools and every test read scripts/tsan.supp, which lists only what lies
# inside the uninstrumented libraries (the build sets TSAN_OPTIONS for them).
tsan=OFF
[ -n "${QUORVEX_TSAN:-}" ] && [ "${QUORVEX_TSAN}" != 0 ] && tsan=ON
if [ "$tsan" = ON ]; then
  if [ -f build-tsan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$' build-tsan/CMakeCache.txt; then
    rm -rf build-tsan
  fi
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-tsan -G Ninja -Wno-dev -DQUORVEX_TSAN=ON \
    -DQUORVEX_WERROR=$werror -DQUORVEX_BASELIB_ONLY=$baselib_only >/dev/null
  cmake --build build-tsan -j "$jobs"
  ctest --test-dir build-tsan --output-on-failure --repeat until-pass:2 -j "$jobs" --timeout 600 -L "^(unit|ui)$"
fi
