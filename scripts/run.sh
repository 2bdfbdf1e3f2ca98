#!/usr/bin/env bash
# Installs, builds what the game needs (the vorns program, its crash-report
# helper, the content kit and the demo content: the "play" target) and runs the
# game on the demo content. The test programs and benchmarks are left to
# scripts/test.sh, which builds them in the same folder; a second run with
# nothing changed starts the game at once.
# Without a display the game runs headless (SDL's offscreen video, dummy audio).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh
# A new folder gets line tables rather than full debug information: the crash
# report still names each frame's function and source line, and the engine
# compiles in about two thirds of the time. (scripts/build.sh alone, in a new
# folder, keeps the full information a debugger shows variables with.)
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" ${CMAKE_ARGS:-}
fi
bash scripts/build.sh play
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fi
export VORNS_HOME="$(cd "$BUILD_DIR" && pwd)/demo"
# With no arguments the demo battle is the main job.
if [ $# -eq 0 ]; then set -- -map Demo.ksv; fi
exec "$BUILD_DIR/app/vorns" "$@"
