#!/usr/bin/env bash
# Configures build/ (once) and builds it: everything (engine, kit, demo content,
# tests, benchmarks), or only the CMake targets given, as scripts/run.sh builds
# only the game ("play"). Prints the build's CPU time (user and system seconds of
# every compiler, linker and content writer it ran) and its wall time.
# Usage: [JOBS=n] [BUILD_DIR=dir] [CMAKE_ARGS=...] scripts/build.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
# Let ccache share objects between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
BUILD_DIR=${BUILD_DIR:-build}
# bash writes the times below with the locale's decimal mark; awk reads a point.
export LC_NUMERIC=C
JOBS=${JOBS:-$(nproc)}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # CMAKE_ARGS is split on spaces: one word per option.
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
fi
# cpu: the CPU seconds of the children this shell has waited for. bash's times
# writes them on its second line (user and system time, as 1m2.345s each); it
# runs in this shell (a command substitution's subshell has children of its own).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
children_cpu() {
  times > "$times_file"
  cpu=$(awk 'NR == 2 { s = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); s += p[1] * 60 + p[2] } printf "%.1f", s }' "$times_file")
}
targets=()
for t in "$@"; do targets+=(--target "$t"); done
children_cpu
cpu0=$cpu
wall0=$SECONDS
cmake --build "$BUILD_DIR" -j "$JOBS" "${targets[@]}"
children_cpu
echo "build: $(awk -v a="$cpu0" -v b="$cpu" 'BEGIN { printf "%.0f", b - a }')s CPU, $((SECONDS - wall0))s wall (${*:-everything})"
