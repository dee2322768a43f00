#!/usr/bin/env bash
# The wave component and the voice file tools on long sound, three runs each: a 10-minute stereo
# WAV opened and drawn (target < 150 ms); each voice tool on a 10-minute take, reload included
# (target < 1 s); an hour of stereo recorded from the program's own output (peak resident memory,
# target < 700 MB).
#   bench/voice_files.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
for _ in 1 2 3; do "$build/bench/tunelarke-wave-bench"; done
for _ in 1 2 3; do "$build/bench/tunelarke-voice-tools-bench"; done
"$build/bench/tunelarke-wave-bench" --record 60
