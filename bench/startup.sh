#!/usr/bin/env bash
# The program's start-up and end on the private test sound server, five runs (over tunelarke-tool
# start-bench): from the start to the main window shown, with the SoundFont still loading in the
# background, target < 1 s; from OK on the exit question to everything released with a take
# recording, target < 0.5 s. Prints one JSON line a run and the worst of each.
#   bench/startup.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for _ in 1 2 3 4 5; do
  "$top/tests/with-test-pulse.sh" "$build" env QT_QPA_PLATFORM=offscreen \
    "$build/src/tools/tunelarke-tool" start-bench --seconds 1 | grep '^{' | tee -a "$out" | cut -c1-160
done
python3 - "$out" <<'PY'
import json, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
print(json.dumps({
    "worst_start_to_window_shown_ms": max(r["start_to_window_shown_ms"] for r in runs),
    "worst_exit_answer_to_released_ms": max(r["exit_answer_to_released_ms"] for r in runs),
    "soundfont_loading_when_shown": [r["soundfont_loading_when_shown"] for r in runs],
}))
PY
