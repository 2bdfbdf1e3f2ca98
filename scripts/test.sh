#!/usr/bin/env bash
# Installs what the build needs, builds everything, and runs the whole test suite; prints how long each
# step took and the build's CPU time.
# Usage: scripts/test.sh [build|test]: only the install and build, or only the test run (CI runs them
# apart, to build the fuzz tree while the tests run); both by default.
set -euo pipefail
cd "$(dirname "$0")/.."
PHASE=${1:-all}
case $PHASE in
  all|build|test) ;;
  *) echo "usage: scripts/test.sh [build|test]"; exit 2 ;;
esac
# Let ccache share objects between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
BUILD_DIR=${BUILD_DIR:-build}
now() { date +%s; }

build_all() {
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
  echo "timings: install $((t1 - t0))s, configure $((t2 - t1))s, build $((t3 - t2))s"
}

run_tests() {
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    echo "test.sh: nothing is built in $BUILD_DIR (scripts/test.sh build builds it)"
    return 1
  fi
  t3=$(now)
  status=0
  # CI leaves out the tests labelled long (minutes of software-rendered play),
  # and runs two tests more than it has cores: the child games draw as fast as
  # they can while they wait on game time, so a core shared by two of them loses
  # frames rather than time (tests_game's first 26 shares on two quiet cores:
  # 575 test-seconds run two at a time, 198 s four at a time, 205 s eight at a
  # time). Twice the cores on eight made the network runs miss their deadlines.
  # TEST_JOBS sets the number outright.
  ctest_args=()
  test_jobs=${JOBS:-$(nproc)}
  if [ "${CI:-}" = true ]; then
    ctest_args=(-LE long)
    test_jobs=$((test_jobs + 2))
  fi
  test_jobs=${TEST_JOBS:-$test_jobs}
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$test_jobs" --timeout 300 "${ctest_args[@]}" || status=$?
  t4=$(now)
  echo "timings: tests $((t4 - t3))s"
  return $status
}

if [ "$PHASE" != test ]; then build_all; fi
if [ "$PHASE" != build ]; then run_tests; fi
