#!/usr/bin/env bash
# Prints the slowest translation units of the last build of a build folder, from
# ninja's log (the latest compile of each object), so heavy headers show up early.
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
echo "slowest translation units of $BUILD (seconds):"
# Objects the build still makes (the log keeps entries of sources since removed).
ninja -C "$BUILD" -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p' |
awk -F'\t' 'FNR == NR { current[$1] = 1; next }
  !/^#/ && ($4 in current) { ms[$4] = $2 - $1 }
  END {
    for (o in ms) {
      unit = o
      sub(/CMakeFiles\/[^\/]*\.dir\//, "", unit)
      sub(/\.o$/, "", unit)
      printf "%8.1f  %s\n", ms[o] / 1000, unit
    }
  }' - "$log" | sort -rn | head -n "$COUNT" |
  awk -v limit="$LIMIT" '{ print $0 ($1 > limit ? "  (over " limit " s)" : "") }'
