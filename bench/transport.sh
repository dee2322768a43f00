#!/usr/bin/env bash
# The take transport on the private test sound server, three runs (over tunelarke-tool
# transport-bench): from the record press to the music heard for KAR, MID, WAV and RMI songs,
# target < 150 ms; with a 10-minute take, from the stop-recording press to the take heard with
# its music, target < 500 ms, and from a play press while it plays, target < 200 ms. Prints one
# JSON line a run and the worst of each.
#   bench/transport.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for _ in 1 2 3; do
  "$top/tests/with-test-pulse.sh" "$build" env QT_QPA_PLATFORM=offscreen \
    "$build/src/tools/tunelarke-tool" transport-bench | grep '^{' | tee -a "$out"
done
python3 - "$out" <<'PY'
import json, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
kinds = runs[0]["record_to_music_heard_ms"].keys()
print(json.dumps({
    "worst_record_to_music_heard_ms": {k: max(r["record_to_music_heard_ms"][k] for r in runs) for k in kinds},
    "worst_end_take_to_take_heard_ms": max(r["end_take_to_take_heard_ms"] for r in runs),
    "worst_play_restart_to_take_heard_ms": max(r["play_restart_to_take_heard_ms"] for r in runs),
}))
PY
