#!/usr/bin/env bash
# Prints the slowest translation units of the last build of a build folder, from
# ninja's log (the latest compile of each object), so heavy headers show up early.
# Usage: scripts/slow-units.sh [build folder, default build] [how many, default 20]
# A unit above LIMIT seconds (default 20) is marked; the times are wall times,
# so they mean most on a quiet machine with ccache off.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
COUNT=${2:-20}
LIMIT=${LIMIT:-20}
log="$BUILD/.ninja_log"
if [ ! -f "$log" ]; then
  echo "slow-units: no $log"
  exit 0
fi
echo "slowest translation units of $BUILD (seconds):"
awk -F'\t' '!/^#/ && $4 ~ /\.o$/ { ms[$4] = $2 - $1 }
  END {
    for (o in ms) {
      unit = o
      sub(/CMakeFiles\/[^\/]*\.dir\//, "", unit)
      sub(/\.o$/, "", unit)
      printf "%8.1f  %s\n", ms[o] / 1000, unit
    }
  }' "$log" | sort -rn | head -n "$COUNT" |
  awk -v limit="$LIMIT" '{ print $0 ($1 > limit ? "  (over " limit " s)" : "") }'
