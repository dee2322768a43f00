#!/usr/bin/env bash
# Renders the main window after start-up, offscreen, on the private test sound server, into
# docs/main-window.png (the picture the README shows).
#   scripts/render-main-window.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
cmake --build "$build" --target tunelarke-tool
mkdir -p "$top/docs"
"$top/tests/with-test-pulse.sh" "$build" env QT_QPA_PLATFORM=offscreen \
  "$build/src/tools/tunelarke-tool" window-shot "$top/docs/main-window.png"
echo "wrote $top/docs/main-window.png"
