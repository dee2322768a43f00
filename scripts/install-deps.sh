#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tunelarke needs.
# Safe to run again: when everything is already installed it changes nothing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev libpulse-dev libfluidsynth-dev libsndfile1-dev libsoxr-dev libsoundtouch-dev
  googletest libgtest-dev libgmock-dev
  # run
  timgm6mb-soundfont fonts-dejavu-core fonts-liberation2 pavucontrol
  # tests and trying the program by hand
  pulseaudio pulseaudio-utils sox espeak-ng xvfb xauth
  # checking that the sources stay formatted
  clang-format
  # validating the installed desktop entry and metadata
  appstream desktop-file-utils
  # the same sound-server tests on PipeWire, as most desktops run it
  pipewire pipewire-pulse wireplumber dbus
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
