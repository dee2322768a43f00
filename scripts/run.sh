#!/usr/bin/env bash
# Installs what is needed, builds, and starts Tunelarke.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
exec "${TUNELARKE_BUILD_DIR:-$top/build}/src/app/tunelarke" "$@"
