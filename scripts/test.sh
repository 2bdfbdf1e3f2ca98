#!/usr/bin/env bash
# Installs what the build needs, builds everything, and runs the whole test suite; prints how long each
# step took and the build's CPU time.
set -euo pipefail
cd "$(dirname "$0")/.."
# Let ccache share objects between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
BUILD_DIR=${BUILD_DIR:-build}
now() { date +%s; }
t0=$(now)
bash scripts/install-deps.sh
t1=$(now)
# A CI run (CI=true) builds once and throws the tree away: the engine carries
# line tables only (backtraces keep file and line, at a fraction of the compile
# and link cost of full debug information), and each test program runs as a
# few processes, each one share of its tests, rather than one process a test.
# The benchmark programs are left out there: nobody times them in CI, and
# compiling and linking them was an eighth of the two-core build; a developer
# build (and every merge's) still builds them.
ci_args=()
if [ "${CI:-}" = true ]; then
  ci_args=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
           -DVORNS_TEST_SHARD_FILES=3 -DVORNS_BUILD_BENCH=OFF)
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ci_args[@]}" ${CMAKE_ARGS:-}
fi
t2=$(now)
# Everything the run command's "play" target left out (or all of it in a new
# folder); the build's CPU time is printed.
bash scripts/build.sh
t3=$(now)
status=0
# CI leaves out the tests labelled long (minutes of software-rendered play).
ctest_args=()
if [ "${CI:-}" = true ]; then ctest_args=(-LE long); fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300 "${ctest_args[@]}" || status=$?
t4=$(now)
echo "timings: install $((t1 - t0))s, configure $((t2 - t1))s, build $((t3 - t2))s, tests $((t4 - t3))s"
exit $status
