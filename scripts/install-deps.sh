#!/usr/bin/env bash
# Installs every Debian package the engine needs to build, run and test.
# Idempotent: packages already present are left alone.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  libstorm-dev zlib1g-dev libvorbis-dev libogg-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libcurl4-openssl-dev libmd-dev libglm-dev
  imagemagick
  libfreetype-dev fonts-dejavu-core  # the kit draws the demo fonts from the DejaVu faces
  sox vorbis-tools  # tests/data/sound: reference files and their decoded output; a test decodes kit ADPCM with sox
  clang
  lld  # links the many test, bench and fuzz programs in a third of the default linker's time
  binutils  # addr2line: the crash-report helper names the frames of a crash report with it
  xvfb  # an X server with a screen larger than the game's window, for the window-scaling child-game test
)
# One query for the whole list (a second run of the run command starts at once);
# a package dpkg does not know is missing too.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PKGS[@]}" 2>/dev/null | awk '/ install ok installed$/ { print $1 }' || true)
missing=()
for p in "${PKGS[@]}"; do
  grep -qx -- "$p" <<< "$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
