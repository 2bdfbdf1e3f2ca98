#!/usr/bin/env bash
# Prints the slowest translation units of the last build of a build folder, from
# ninja's log (the latest compile of each object), so heavy headers show up early,
# then the compile and link seconds of each folder (tests/<folder> apart from the
# engine folder it tests) and their sum.
# Usage: scripts/slow-units.sh [build folder, default build] [how many, default 20]
# A unit above LIMIT seconds (default 20) is marked; the times are wall times,
# so they mean most on a quiet machine with ccache off.
set -euo pipefail
BUILD=${1:-$(dirname "$0")/../build}
COUNT=${2:-20}
LIMIT=${LIMIT:-20}
log="$BUILD/.ninja_log"
if [ ! -f "$log" ]; then
  echo "slow-units: no $log"
  exit 0
fi
# The latest entry of each output the build still makes (the log keeps entries
# of sources since removed); "<seconds>\t<output>".
latest=$(ninja -C "$BUILD" -t targets all | sed -n 's/^\([^:]*\): .*/\1/p' |
  awk -F'\t' 'FNR == NR { current[$1] = 1; next }
    !/^#/ && ($4 in current) { ms[$4] = $2 - $1 }
    END { for (o in ms) printf "%.1f\t%s\n", ms[o] / 1000, o }' - "$log")
echo "slowest translation units of $BUILD (seconds):"
printf '%s\n' "$latest" | awk -F'\t' '$2 ~ /\.o$/ {
    unit = $2
    sub(/CMakeFiles\/[^\/]*\.dir\//, "", unit)
    sub(/\.o$/, "", unit)
    printf "%8.1f  %s\n", $1, unit
  }' | sort -rn | awk -v count="$COUNT" 'NR <= count' |
  awk -v limit="$LIMIT" '{ print $0 ($1 > limit ? "  (over " limit " s)" : "") }'
echo "seconds per folder of $BUILD (compile, link and other steps):"
printf '%s\n' "$latest" | awk -F'\t' '$2 != "" {
    n = split($2, part, "/")
    folder = n > 1 ? part[1] : "."
    if ((folder == "tests" || folder == "tools") && n > 2) folder = folder "/" part[2]
    kind = $2 ~ /\.(o|pch|gch)$/ ? 1 : 2
    s[folder, kind] += $1; total[kind] += $1; seen[folder] = 1
    if (folder ~ /^tests/) tests[kind] += $1
  }
  END {
    for (f in seen) printf "%8.1f %8.1f  %s\n", s[f, 1], s[f, 2], f
    printf "%8.1f %8.1f  all test programs\n", tests[1], tests[2]
    printf "%8.1f %8.1f  everything\n", total[1], total[2]
  }' | sort -rn
