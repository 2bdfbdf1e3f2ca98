#!/usr/bin/env bash
# Builds the file readers' fuzz targets with clang (libFuzzer, ASan, UBSan),
# writes their seed corpora with the content kit and runs each briefly.
# The targets and corpus programs are the ones fuzz/CMakeLists.txt lists.
# The same tree also builds and runs the foundation, database, net, ui and save tests
# under the sanitizers (only those test programs are built there).
# Usage: [JOBS=n] scripts/fuzz.sh [seconds per target, default 10]; JOBS builds and runs at once (default: every core)
#        scripts/fuzz.sh build: only configures and builds the tree (CI builds it while the main tests run)
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
BUILD_ONLY=false
if [ "${1:-}" = build ]; then
  BUILD_ONLY=true
  shift
fi
SECONDS_EACH=${1:-10}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SANITIZED_TESTS=(foundation database net ui save)
# Folders compiled without instrumentation: the content kit (it only writes
# seeds and fixtures), the programs of app/ (the crash-report helper the
# foundation tests start) and the libraries no target parses its input in
# (they only take state that instrumented code has read and checked). The
# front end and the controls are not among them: the game listing, online
# screens and saved interface targets read through the front end, and the
# profile target reads the key bindings through the controls.
PLAIN_FOLDERS=(tools/kit powers hud app)
# The plain libraries (app/ has programs only) are linked from the main tree
# when there is one (BUILD_DIR, default build/; CI builds it first), which has
# compiled them already: the fuzz tree then compiles only what it instruments
# (compiling the kit, the powers and the HUD here with clang took 102 CPU s).
# They are brought up to date there first (nothing to do after the main build:
# they must agree with the headers the fuzz tree compiles). Without a main tree
# the fuzz tree compiles them itself, plain.
MAIN=${BUILD_DIR:-build}
plain_from=
if [ -f "$MAIN/build.ninja" ]; then
  plain_from=$(cd "$MAIN" && pwd)
  plain_libs=()
  for f in "${PLAIN_FOLDERS[@]}"; do
    [ "$f" = app ] || plain_libs+=("vorns_${f##*/}")
  done
  BUILD_DIR="$MAIN" JOBS="${JOBS:-$(nproc)}" bash scripts/build.sh "${plain_libs[@]}"
fi
# The settings below that a tree configured earlier may lack or have otherwise
# (each as its cache entry): the tree is configured again with them.
settings=("VORNS_PLAIN_FOLDERS:STRING=$(IFS=';'; echo "${PLAIN_FOLDERS[*]}")"
          "VORNS_PLAIN_LIBRARIES_FROM:PATH=$plain_from"
          # The test programs' own sources compile unoptimised: instrumented,
          # their GoogleTest macros cost twice as much to optimise as at -O0,
          # while the sanitizers check them all the same (and the code they test
          # stays at -O1). They leave out the fuzzer's coverage counters and
          # comparison hooks, which only a fuzz target reads: a third of their
          # compile time (158 against 108 CPU s).
          "VORNS_TEST_OPTIMIZE:STRING=-O0;-gline-tables-only;-fno-sanitize=fuzzer-no-link"
          "VORNS_BUILD_TESTS:BOOL=ON")
if [ ! -f "$BUILD/build.ninja" ]; then
  # -O1 and line tables: what the sanitizers' reports need, at less compile time than -O2 -g.
  # The unity batches are the main tree's (the same files meet, so no new name
  # clashes): instrumented, a batch compiles about twice as long as there, but
  # halving the batches to keep each one short cost about a seventh more in all.
  # The kit, if compiled here, compiles at -O0.
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    "${settings[@]/#/-D}" -DVORNS_KIT_OPTIMIZE=-O0 \
    -DVORNS_FUZZ=ON -DVORNS_SANITIZE=address,undefined -DVORNS_BUILD_BENCH=OFF
else
  for entry in "${settings[@]}"; do
    if ! grep -qxF "$entry" "$BUILD/CMakeCache.txt"; then
      cmake -S . -B "$BUILD" "${settings[@]/#/-D}"
      break
    fi
  done
fi
# Built through scripts/build.sh, which prints the build's CPU and wall time: from
# empty, about 1000 CPU s at JOBS=3 on a quiet machine (1012 before the plain
# libraries came from the main tree and the front end and the controls were
# instrumented, 1027 after; the whole build's total moves with the load).
BUILD_DIR="$BUILD" JOBS="${JOBS:-$(nproc)}" bash scripts/build.sh fuzz-all "${SANITIZED_TESTS[@]/#/tests_}"
[ "$BUILD_ONLY" = false ] || exit 0
# The sanitized test programs and the fuzz targets then run side by side,
# JOBS at a time (each target runs for a fixed time, so in a row they would
# cost their count times that); each one's output is printed whole when it ends.
# The drawing tests (suites named *GL) stay in the main tree: the software GL
# driver keeps a few allocations of its own past exit, which LeakSanitizer
# cannot tell from ours (the driver's module is gone by then).
seeds="$BUILD/fuzz-corpus"
# The seed writers run JOBS at a time: each writes only its own targets' folders.
# (env runs each: xargs puts the name only into a command's arguments.)
grep -v '^$' "$BUILD/fuzz-corpora.txt" | xargs -P "${JOBS:-$(nproc)}" -I{} env "$BUILD/fuzz/{}" "$seeds"
logs="$BUILD/fuzz-logs"
rm -rf "$logs"
mkdir -p "$logs" "$BUILD/fuzz-artifacts"
run_one() {
  local job=$1 out rc=0
  case $job in
    tests_*)
      local t=${job#tests_}
      env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORNS_SOURCE_DIR="$PWD" VORNS_BINARY_DIR="$PWD/$BUILD" \
        "$BUILD/tests/$t/$job" --gtest_brief=1 --gtest_filter='-*GL.*' > "$logs/$job.log" 2>&1 || rc=$?
      out=$(printf '%s under ASan and UBSan (status %d)\n' "$job" "$rc"; cat "$logs/$job.log")
      ;;
    *)
      local name=${job#fuzz_}
      mkdir -p "$BUILD/fuzz-work/$name" "$seeds/$name"
      "$BUILD/fuzz/$job" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$BUILD/fuzz-artifacts/$name-" "$BUILD/fuzz-work/$name" "$seeds/$name" > "$logs/$job.log" 2>&1 || rc=$?
      # A failing target's whole output; a passing one's final figures.
      if [ $rc -eq 0 ]; then
        out=$(printf '%s: %ss\n' "$job" "$SECONDS_EACH"; tail -n 3 "$logs/$job.log")
      else
        out=$(printf '%s: %ss (status %d)\n' "$job" "$SECONDS_EACH" "$rc"; cat "$logs/$job.log")
      fi
      ;;
  esac
  printf '%s\n' "$out"
  return $rc
}
export -f run_one
export BUILD SECONDS_EACH seeds logs
status=0
{ printf 'tests_%s\n' "${SANITIZED_TESTS[@]}"; grep -v '^$' "$BUILD/fuzz-targets.txt"; } |
  xargs -P "${JOBS:-$(nproc)}" -I{} bash -c 'run_one "$1"' _ {} || status=1
if [ $status -ne 0 ]; then
  echo "fuzz: a sanitized test program or fuzz target failed (outputs in $logs)"
fi
exit $status
