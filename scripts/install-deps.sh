#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing the project needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libgl-dev libegl-dev
  libmpv-dev
  libmediainfo-dev libmediainfo0v5
  libpugixml-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libimage-exiftool-perl
  libgtest-dev libgmock-dev libbenchmark-dev
  libltc-dev
  libxml2-utils python3 python3-olefile
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
