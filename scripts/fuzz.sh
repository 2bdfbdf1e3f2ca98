#!/usr/bin/env bash
# Builds the file readers' fuzz targets with clang (libFuzzer, ASan, UBSan),
# writes their seed corpora with the content kit and runs each briefly.
# The targets and corpus programs are the ones fuzz/CMakeLists.txt lists.
# The same tree also builds and runs the foundation, database, net and ui tests under
# the sanitizers (only those test programs are built there).
# Usage: scripts/fuzz.sh [seconds per target, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
SECONDS_EACH=${1:-10}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SANITIZED_TESTS=(foundation database net ui)
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORNS_FUZZ=ON -DVORNS_SANITIZE=address,undefined -DVORNS_BUILD_TESTS=ON -DVORNS_BUILD_BENCH=OFF
elif ! grep -q '^VORNS_BUILD_TESTS:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  cmake -S . -B "$BUILD" -DVORNS_BUILD_TESTS=ON  # a tree configured before the tests ran here
fi
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target fuzz-all "${SANITIZED_TESTS[@]/#/tests_}"
# The drawing tests (suites named *GL) stay in the main tree: the software GL
# driver keeps a few allocations of its own past exit, which LeakSanitizer
# cannot tell from ours (the driver's module is gone by then).
for t in "${SANITIZED_TESTS[@]}"; do
  echo "tests_$t under ASan and UBSan"
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORNS_SOURCE_DIR="$PWD" VORNS_BINARY_DIR="$PWD/$BUILD" \
    "$BUILD/tests/$t/tests_$t" --gtest_brief=1 --gtest_filter='-*GL.*'
done
seeds="$BUILD/fuzz-corpus"
while read -r corpus; do
  [ -n "$corpus" ] && "$BUILD/fuzz/$corpus" "$seeds"
done < "$BUILD/fuzz-corpora.txt"
while read -r target; do
  [ -n "$target" ] || continue
  name=${target#fuzz_}
  work="$BUILD/fuzz-work/$name"
  mkdir -p "$work" "$seeds/$name" "$BUILD/fuzz-artifacts"
  echo "$target: ${SECONDS_EACH}s"
  "$BUILD/fuzz/$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$BUILD/fuzz-artifacts/$name-" \
    "$work" "$seeds/$name" 2>&1 | tail -n 3
  [ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
done < "$BUILD/fuzz-targets.txt"
