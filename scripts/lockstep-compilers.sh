#!/usr/bin/env bash
# Lockstep across compilers: runs the same short battle (tests/game/OrderedBattle.h,
# 250 units over 300 ticks) in the GCC tree and in the Clang tree that
# scripts/fuzz.sh builds, and compares the digest each prints for every tick.
# A difference fails with the first tick whose digests differ.
# Only the digest program is compiled in each tree (the libraries it links are
# already there). Usage: [BUILD_DIR=build] [FUZZ_BUILD_DIR=build-fuzz] [JOBS=n]
#   scripts/lockstep-compilers.sh [units] [ticks]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
GCC_TREE=${BUILD_DIR:-build}
CLANG_TREE=${FUZZ_BUILD_DIR:-build-fuzz}
UNITS=${1:-250}
TICKS=${2:-300}
for tree in "$GCC_TREE" "$CLANG_TREE"; do
  if [ ! -f "$tree/build.ninja" ]; then
    echo "lockstep-compilers: no build tree in $tree (scripts/test.sh and scripts/fuzz.sh make them)"
    exit 1
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for side in gcc clang; do
  if [ $side = gcc ]; then tree=$GCC_TREE; else tree=$CLANG_TREE; fi
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$tree/CMakeCache.txt")
  cmake --build "$tree" -j "${JOBS:-$(nproc)}" --target lockstep-digest > "$out/build.log" 2>&1 ||
    { cat "$out/build.log"; echo "lockstep-compilers: the digest program did not build in $tree"; exit 1; }
  if ! "$tree/tests/game/lockstep-digest" "$UNITS" "$TICKS" > "$out/$side.txt"; then
    echo "lockstep-compilers: the digest program failed in $tree ($compiler)"
    status=1
  fi
  echo "lockstep-compilers: $tree ($compiler): $(wc -l < "$out/$side.txt") ticks"
done
[ $status -eq 0 ] || exit $status
gcc_out="$out/gcc.txt"
clang_out="$out/clang.txt"
# The first line (tick) that differs, or that one output has and the other not.
first=$(awk -v g="$gcc_out" 'FILENAME == g { a[FNR] = $0; n = FNR; next }
                             !d && (!(FNR in a) || a[FNR] != $0) { d = FNR }
                             { m = FNR }
                             END { if (!d && m != n) d = (m < n ? m : n) + 1; print d + 0 }' "$gcc_out" "$clang_out")
if [ "$first" -ne 0 ]; then
  echo "lockstep-compilers: the builds differ first at tick $first (units' state hash, then each generator's draws):"
  echo "  GCC   ($GCC_TREE): $(sed -n "${first}p" "$gcc_out")"
  echo "  Clang ($CLANG_TREE): $(sed -n "${first}p" "$clang_out")"
  exit 1
fi
echo "lockstep-compilers: $UNITS units over $TICKS ticks: every tick's digest is the same in both builds"
