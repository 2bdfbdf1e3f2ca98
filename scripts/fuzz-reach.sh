#!/usr/bin/env bash
# Writes fuzz/unchecked-sources.txt: the engine sources that none of the fuzz
# tree's programs runs (fuzz targets over their seeds and the corpora their
# last runs grew, seed writers, sanitized test programs). The build does not
# use the list yet: leaving those sources out of the sanitizers' checks by a
# special-case list ("src:" lines) saved no compile time, since most of the
# instrumented code of a translation unit is the inline code of the headers it
# includes; what would save it is compiling those translation units plain.
# Run it on a tree that scripts/fuzz.sh has built and run.
# Each program is linked once more with a recorder of the code points its run
# hit (the tree's coverage counters); llvm-symbolizer names their source files,
# inlined code included. The folders whose tests run sanitized are left out
# whole, and so is every header.
# Usage: [FUZZ_BUILD_DIR=build-fuzz] scripts/fuzz-reach.sh
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
BUILD=$(realpath "${FUZZ_BUILD_DIR:-build-fuzz}")
SANITIZED_TESTS=(foundation database net ui save)
LIST=fuzz/unchecked-sources.txt
work=$(mktemp -d)
# REACH_KEEP=1 keeps the programs, their logs and the list of files reached.
[ -n "${REACH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# The recorder: at exit, the executable's path, then the offset of every code
# point whose 8-bit counter is not zero.
cat > "$work/recorder.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
enum { kMaxModules = 256 };
static uint8_t *counters[kMaxModules], *countersEnd[kMaxModules];
static const uintptr_t* pcs[kMaxModules];
static int counterModules, pcModules;
void __sanitizer_cov_8bit_counters_init(uint8_t* b, uint8_t* e) {
  if (counterModules < kMaxModules) { counters[counterModules] = b; countersEnd[counterModules++] = e; }
}
void __sanitizer_cov_pcs_init(const uintptr_t* b, const uintptr_t* e) {
  (void)e;
  if (pcModules < kMaxModules) pcs[pcModules++] = b;
}
static void Write(void) {
  const char* dir = getenv("REACH_DIR");
  char path[4096], exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (!dir || n <= 0) return;
  exe[n] = 0;
  snprintf(path, sizeof path, "%s/%d.pcs", dir, (int)getpid());
  FILE* f = fopen(path, "w");
  if (!f) return;
  fprintf(f, "%s\n", exe);
  for (int m = 0; m < counterModules && m < pcModules; ++m)
    for (size_t k = 0; k < (size_t)(countersEnd[m] - counters[m]); ++k) {
      Dl_info info;
      if (counters[m][k] && dladdr((void*)pcs[m][2 * k], &info))
        fprintf(f, "0x%lx\n", (unsigned long)(pcs[m][2 * k] - (uintptr_t)info.dli_fbase));
    }
  fclose(f);
}
__attribute__((constructor)) static void Register(void) { atexit(Write); }
EOF
# A fuzz target's replay: every file of the folders named, once each.
cat > "$work/replay.c" <<'EOF'
#define _XOPEN_SOURCE 700
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
int LLVMFuzzerTestOneInput(const uint8_t*, size_t);
__attribute__((weak)) int LLVMFuzzerInitialize(int*, char***);
static int One(const char* p, const struct stat* st, int type, struct FTW* f) {
  (void)f;
  FILE* in = type == FTW_F ? fopen(p, "rb") : NULL;
  if (!in) return 0;
  uint8_t* b = malloc(st->st_size ? (size_t)st->st_size : 1);
  size_t n = fread(b, 1, (size_t)st->st_size, in);
  fclose(in);
  LLVMFuzzerTestOneInput(b, n);
  free(b);
  return 0;
}
int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  for (int i = 1; i < argc; ++i) nftw(argv[i], One, 16, FTW_PHYS);
  return 0;
}
EOF
clang -O1 -c "$work/recorder.c" -o "$work/recorder.o"
clang -O1 -c "$work/replay.c" -o "$work/replay.o"

# Each program linked again (its own link line, libFuzzer's driver swapped for the replay).
cd "$BUILD"
programs=()
while read -r t; do [ -n "$t" ] && programs+=("fuzz/$t"); done < fuzz-targets.txt
while read -r t; do [ -n "$t" ] && programs+=("fuzz/$t"); done < fuzz-corpora.txt
for t in "${SANITIZED_TESTS[@]}"; do programs+=("tests/$t/tests_$t"); done
relink() {
  local p=$1 cmd extra=$work/recorder.o
  cmd=$(ninja -t commands "$p" | tail -1)
  case $cmd in *"-fsanitize=fuzzer "*) extra="$extra $work/replay.o" ;; esac
  cmd=${cmd/-fsanitize=fuzzer /}
  cmd=${cmd/ -o $p / -o $work/${p//\//_} $extra }
  eval "$cmd"
}
export -f relink
export work
printf '%s\n' "${programs[@]}" | xargs -P "${JOBS:-$(nproc)}" -I{} bash -c 'relink "$1"' _ {}
cd "$SRC"

# The runs, as scripts/fuzz.sh makes them (tests without the drawing suites),
# JOBS at a time; the seed writers first, into a folder of their own.
mkdir -p "$work/pcs" "$work/seeds"
export REACH_DIR=$work/pcs ASAN_OPTIONS=detect_leaks=0 SRC BUILD work
while read -r c; do
  [ -z "$c" ] || "$work/fuzz_$c" "$work/seeds" > /dev/null 2>&1 || echo "fuzz-reach: $c failed"
done < "$BUILD/fuzz-corpora.txt"
run_one() {
  case $1 in
    tests_*)
      env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VORNS_SOURCE_DIR="$SRC" VORNS_BINARY_DIR="$BUILD" \
        "$work/tests_${1#tests_}_$1" --gtest_brief=1 --gtest_filter='-*GL.*' > "$work/$1.log" 2>&1 ;;
    *) "$work/fuzz_$1" "$BUILD/fuzz-corpus/${1#fuzz_}" "$BUILD/fuzz-work/${1#fuzz_}" > "$work/$1.log" 2>&1 ;;
  esac || echo "fuzz-reach: $1 failed (its reach still counts)"
}
export -f run_one
{ printf 'tests_%s\n' "${SANITIZED_TESTS[@]}"; grep -v '^$' "$BUILD/fuzz-targets.txt"; } |
  xargs -P "${JOBS:-$(nproc)}" -I{} bash -c 'run_one "$1"' _ {}

# The source files of every code point hit, inlined frames included. Their
# paths are those of the tree that compiled them (ccache shares objects
# between checkouts), so a source counts as reached when some path ends in it.
for f in "$work"/pcs/*.pcs; do
  tail -n +2 "$f" | sort -u | llvm-symbolizer --obj="$(head -1 "$f")" --functions=none --inlining
done | sed -n 's|:[0-9]*:[0-9]*$||p' | sort -u | xargs -r realpath -m | sort -u > "$work/paths.txt"
git ls-files '*.cpp' '*.h' | awk 'FNR == NR { n = split($0, p, "/"); s = p[n]; suffix[s] = 1
                                            for (i = n - 1; i >= 1; --i) { s = p[i] "/" s; suffix[s] = 1 }
                                            next }
                                  $0 in suffix' "$work/paths.txt" - > "$work/reached.txt"
echo "fuzz-reach: $(wc -l < "$work/reached.txt") source files reached ($work/reached.txt)"

# Every engine source not reached, outside the sanitized tests' folders.
keep=$(printf '|%s' "${SANITIZED_TESTS[@]}")
{
  cat <<'EOF'
# Engine sources that no fuzz target, seed writer or sanitized test program of
# the fuzz tree runs (the folders whose tests run sanitized are left out).
# Written by scripts/fuzz-reach.sh.
EOF
  git ls-files '*.cpp' | grep -Ev "^(tests|fuzz|bench|tools|app$keep)/" | grep -Fvx -f "$work/reached.txt"
} > "$LIST"
echo "fuzz-reach: $(grep -vc "^#" "$LIST") sources in $LIST"
