#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libeigen3-dev libtbb-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  libcli11-dev nlohmann-json3-dev
  qt6-base-dev libgl-dev libxcb1-dev xvfb xauth x11-apps
  libnautilus-extension-dev libglib2.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  espeak-ng sox dbus dpkg-dev file lintian fakeroot
  # The manual pages are made from the programs' own help.
  help2man
  # The file managers the tests run for real, and what drives them: the
  # accessibility bus and its Python bindings, xdotool, screenshots, numpy
  # for the sync measure, real music for the shoot.
  nautilus nemo thunar dolphin desktop-file-utils
  at-spi2-core libatk-adaptor python3-pyatspi python3-numpy xdotool imagemagick
  drascula-music
  # The yardstick of the analysis benchmark (bench/fingerprint/analysis_bench.sh).
  libchromaprint-tools
)

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
