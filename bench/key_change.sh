#!/usr/bin/env bash
# The two stretch libraries side by side for a key change of recorded songs (SoundTouch, which
# the program uses, and Rubber Band's R3 engine): a tone, a sung vowel, struck piano notes and a
# full mix (the first karaoke song of the test data rendered by the program) at -6, -3, +3 and +6
# semitones. Prints a JSON line for each; writes every sound and a spectrogram of each piano and
# mix output to OUT_DIR (default /tmp/tunelarke-key-change). Needs librubberband-dev and sox.
#   bench/key_change.sh [OUT_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TUNELARKE_BUILD_DIR:-$top/build}"
data="${TUNELARKE_TESTDATA:-$top/../shared/testdata}"
out="${1:-/tmp/tunelarke-key-change}"
mkdir -p "$out"
tool="$build/bench/tunelarke-key-change-compare"
[ -x "$tool" ] || { echo "build with librubberband-dev installed for $tool" >&2; exit 1; }
mix=()
song=$(ls "$data"/kar/*.kar 2>/dev/null | head -1 || true)
if [ -n "$song" ]; then
  "$build/src/tools/tunelarke-tool" midi-render "$song" "$out/mix-input.wav" >/dev/null
  mix=("$out/mix-input.wav")
fi
"$tool" "$out" "${mix[@]}"
for f in "$out"/piano-*.wav "$out"/mix-*.wav; do
  case "$f" in *mix-input.wav) continue ;; esac
  sox "$f" -n remix 1 trim 0.9 1.3 spectrogram -x 600 -y 257 -z 90 -t "$(basename "$f" .wav)" \
    -o "${f%.wav}.png" 2>/dev/null || true
done
