#!/usr/bin/env bash
# The voice sync's measurement on the private test sound servers (over tunelarke-tool calibrate):
# a loopback from the output's monitor into the virtual microphone adds 0 … 300 ms, as a headset
# would, and each delay is measured once (PulseAudio: the server's loopback module; PipeWire: its
# own pw-loopback, as the server's module there does not hold its delay). Prints one JSON line a
# run, then for each server the longest time from the start to the result (target < 5 s), the
# largest difference between the measured delay and the one the loopback was asked for, and the
# same less what the path measures with nothing added (the loopback's and the virtual
# microphone's own graph cycles on PipeWire, which no server reports), and the refusals.
#   bench/voice_sync.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
runs=$(mktemp)
cat > "$runs" <<'SH'
set -u
# PipeWire's loopback also runs with nothing added: what its path adds of itself.
nothing=""
[ "$TUNELARKE_TEST_SERVER" = pipewire ] && nothing=0
for added in $nothing 1 16 32 47 63 79 95 110 126 142 158 174 189 205 221 237 253 268 284 300; do
  if [ "$TUNELARKE_TEST_SERVER" = pipewire ]; then
    PIPEWIRE_RUNTIME_DIR="$TUNELARKE_TEST_PIPEWIRE_DIR" pw-loopback \
      --delay="$(python3 -c "print($added / 1000)")" --capture="$TUNELARKE_TEST_SINK" \
      --capture-props=stream.capture.sink=true --playback="$TUNELARKE_TEST_MIC_FEED" \
      >/dev/null 2>&1 &
    loopback=$!
  else
    module=$(pactl load-module module-loopback source="$TUNELARKE_TEST_SINK.monitor" \
      sink="$TUNELARKE_TEST_MIC_FEED" latency_msec="$added" adjust_time=0)
  fi
  sleep 0.5
  result=$("$TUNELARKE_TOOL" calibrate 2>/dev/null || true)
  echo "{\"server\":\"$TUNELARKE_TEST_SERVER\",\"added_ms\":$added,\"result\":$result}"
  if [ "$TUNELARKE_TEST_SERVER" = pipewire ]; then
    kill "$loopback"
    wait "$loopback" 2>/dev/null || true
  else
    pactl unload-module "$module"
  fi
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
    base = [r["result"]["delay_ms"] for r in measured if r["added_ms"] == 0]
    added = [r for r in measured if r["added_ms"] > 0]
    print(json.dumps({
        "server": server,
        "runs": len(mine),
        "measured": len(measured),
        "refused": sorted({r["result"].get("verdict") for r in mine if not r["result"].get("ok")}),
        "longest_ms": max(r["result"]["elapsed_ms"] for r in mine),
        "largest_error_ms": round(max(abs(r["result"]["delay_ms"] - r["added_ms"]) for r in added), 2) if added else None,
        "nothing_added_ms": round(base[0], 2) if base else None,
        "largest_error_beyond_nothing_added_ms": round(max(abs(r["result"]["delay_ms"] - base[0] - r["added_ms"]) for r in added), 2) if added and base else None,
    }))
PY
