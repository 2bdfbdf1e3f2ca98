#!/usr/bin/env bash
# Builds the model-reader fuzz targets with clang (libFuzzer, ASan, UBSan),
# writes their seed corpora with the content kit and runs each briefly.
# Usage: scripts/fuzz-models.sh [seconds per target, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
SECONDS_EACH=${1:-10}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORNS_FUZZ=ON -DVORNS_SANITIZE=address,undefined -DVORNS_BUILD_TESTS=OFF -DVORNS_BUILD_BENCH=OFF
fi
targets=(mesh skeleton skinweights modeldata)
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target fuzz-model-corpus $(printf 'fuzz_%s ' "${targets[@]}")
seeds="$BUILD/fuzz-corpus"
"$BUILD/fuzz/fuzz-model-corpus" "$seeds"
declare -A corpus=([mesh]=mesh [skeleton]=skeleton [skinweights]=weights [modeldata]=model)
for t in "${targets[@]}"; do
  work="$BUILD/fuzz-work/$t"
  mkdir -p "$work"
  echo "fuzz_$t: ${SECONDS_EACH}s"
  "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 \
    "$work" "$seeds/${corpus[$t]}" 2>&1 | tail -n 3
  [ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
done
