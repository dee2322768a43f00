#!/usr/bin/env bash
# The voice sync's measurement on the private test sound servers (over tunelarke-tool calibrate):
# the server's loopback from the output's monitor into the virtual microphone adds 0 … 300 ms, as
# a headset would, and each delay is measured once. Prints one JSON line a run, then for each
# server the longest time from the start to the result (target < 5 s), the largest difference
# between the measured delay and the one the loopback was asked for, and the refusals.
#   bench/voice_sync.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
runs=$(mktemp)
cat > "$runs" <<'SH'
set -u
for added in 1 16 32 47 63 79 95 110 126 142 158 174 189 205 221 237 253 268 284 300; do
  module=$(pactl load-module module-loopback source="$TUNELARKE_TEST_SINK.monitor" \
    sink="$TUNELARKE_TEST_MIC_FEED" latency_msec="$added" adjust_time=0)
  sleep 0.5
  result=$("$TUNELARKE_TOOL" calibrate 2>/dev/null || true)
  echo "{\"server\":\"$TUNELARKE_TEST_SERVER\",\"added_ms\":$added,\"result\":$result}"
  pactl unload-module "$module"
done
SH
for server in pulse pipewire; do
  "$top/tests/with-test-$server.sh" "$build" env TUNELARKE_TOOL="$build/src/tools/tunelarke-tool" \
    bash "$runs" | grep '^{' | tee -a "$out"
done
rm -f "$runs"
python3 - "$out" <<'PY'
import json, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
for server in sorted({r["server"] for r in runs}):
    mine = [r for r in runs if r["server"] == server]
    measured = [r for r in mine if r["result"].get("ok")]
    print(json.dumps({
        "server": server,
        "runs": len(mine),
        "measured": len(measured),
        "refused": sorted({r["result"].get("verdict") for r in mine if not r["result"].get("ok")}),
        "longest_ms": max(r["result"]["elapsed_ms"] for r in mine),
        "largest_error_ms": round(max(abs(r["result"]["delay_ms"] - r["added_ms"]) for r in measured), 2) if measured else None,
    }))
PY
