#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test against a private sound server
# that lives only as long as this script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TUNELARKE_BUILD_DIR:-$top/build}"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
exec "$top/tests/with-test-pulse.sh" "$build" \
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
