#!/usr/bin/env bash
# CPU of the karaoke songs of the test data played through the engine in real time on a private
# sound server, and of the same songs rendered offline by the sequencer; compare the offline
# figure with the fluidsynth command's own offline rendering (Debian package fluidsynth) by
# timing both, e.g. with /usr/bin/time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TUNELARKE_BUILD_DIR:-$top/build}"
data="${TUNELARKE_TESTDATA:-$top/../shared/testdata}"
seconds="${1:-30}"
for song in "$data"/kar/*.kar; do
  "$top/tests/with-test-pulse.sh" "$build" \
    "$build/src/tools/tunelarke-tool" midi-play "$song" --seconds "$seconds" | grep '^{'
  "$build/src/tools/tunelarke-tool" midi-render "$song" /tmp/tunelarke-bench.wav
done
rm -f /tmp/tunelarke-bench.wav
