#!/usr/bin/env bash
# Installs, builds, writes the demo content and runs the game on it.
# Without a display the game runs headless (SDL's offscreen video, dummy audio).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fi
export VORNS_HOME="$PWD/$BUILD_DIR/demo"
# With no arguments the demo battle is the main job.
if [ $# -eq 0 ]; then set -- -map Demo.ksv; fi
exec "$BUILD_DIR/app/vorns" "$@"
