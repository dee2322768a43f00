#!/usr/bin/env bash
# Configures (once) and builds Tunelarke into ./build with Ninja.
#   scripts/build.sh [target…]
# TUNELARKE_BUILD_DIR chooses another build folder, TUNELARKE_CMAKE_ARGS adds settings to its
# first configuration (the sanitizer builds of scripts/test.sh use both).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TUNELARKE_BUILD_DIR:-$top/build}"
if [ ! -f "$build/build.ninja" ]; then
  # shellcheck disable=SC2086
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TUNELARKE_CMAKE_ARGS:-}
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
