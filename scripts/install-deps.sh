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
  # program: interface font source (Roboto, Apache 2.0) and CJK font (Noto Sans CJK SC), derived at build time
  fonts-roboto-unhinted fonts-noto-cjk fonts-noto-cjk-extra python3-fonttools
  # program: SVG pictures, start-up profiling hook, a decimal-comma locale for the locale tests
  qt6-svg-dev libgoogle-perftools-dev locales
  # program: the start-up tests read the program's X windows and press its keys
  libx11-dev xdotool
  # program tests: placement is read once the X server has applied it (Qt's xcb connection)
  libxcb1-dev
  # program tests: assistive software's view of the program, driven through AT-SPI on a private
  # session bus by the system python3
  python3-pyatspi at-spi2-core dbus-x11 dbus-daemon dbus-bin
  # program tests: the About box's copyright years read under a shifted clock
  faketime
  # program tests: a certificate authority made per run for the loopback HTTPS stubs
  openssl
  # program: the updater unpacks release packages
  libzip-dev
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

# The media locale tests need a locale whose decimal point is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
