#!/usr/bin/env bash
# CPU of the engine with 8 silent sources playing for 60 s on a private sound server, and the
# output latency it measured; then the same minute rendered offline. Prints JSON lines.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TUNELARKE_BUILD_DIR:-$top/build}"
seconds="${1:-60}"
"$top/tests/with-test-pulse.sh" "$build" \
  "$build/src/tools/tunelarke-tool" engine-bench --sources 8 --seconds "$seconds"
"$build/src/tools/tunelarke-tool" engine-bench --sources 8 --seconds "$seconds" --offline
