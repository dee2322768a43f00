#!/usr/bin/env bash
# How soon a mute or a transposition given to a playing MIDI song is heard: from the command to
# the first block mixed that it changed, on a private PulseAudio and a private PipeWire, with the
# offline figure (the synthesiser's own response, nothing rendered ahead) as the anchor.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TUNELARKE_BUILD_DIR:-$top/build}"
bench="$build/bench/tunelarke-midi-command-bench"
runs="${1:-20}"
"$bench" --offline --runs "$runs"
"$top/tests/with-test-pulse.sh" "$build" "$bench" --runs "$runs"
"$top/tests/with-test-pipewire.sh" "$build" "$bench" --runs "$runs"
