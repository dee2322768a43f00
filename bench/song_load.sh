#!/usr/bin/env bash
# Song loading: the slowest load over every real-world test file (audio and MIDI), and a generated
# 60-minute 44100 Hz 16-bit stereo WAV song (about 635 MB, in a temporary folder, deleted after):
# how long it takes to load, how soon its first frame is rendered after the play, and the resident
# memory while it plays to its end on a freewheeling engine against the idle process's.
#   bench/song_load.sh [BUILD_DIR] [TESTDATA_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
data=${2:-$top/../shared/testdata}
tool="$build/src/tools/tunelarke-tool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== every test data song"
find "$data/audio" "$data/midi" -type f ! -name '*.txt' ! -name '*.md' -print0 \
  | xargs -0 "$tool" song-load > "$work/loads.json" || true
python3 - "$work/loads.json" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
slowest = max(rows, key=lambda r: r["load_ms"])
print(f"{len(rows)} files, {sum(r['loaded'] for r in rows)} loaded; slowest load "
      f"{slowest['load_ms']:.1f} ms ({slowest['file']})")
PY

echo "== a 60-minute WAV song"
sox -n -r 44100 -c 2 -b 16 "$work/hour.wav" synth 3600 sine 440 vol 0.3
"$tool" song-load --play "$work/hour.wav"
