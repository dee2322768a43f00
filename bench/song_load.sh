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

# Damaged files as they come from the wild, made here: a garbage delta that puts the last event
# 5,500 hours in, a 44-byte file with a tempo of 16.7 s a quarter and one huge delta, 60,000
# events over five hours and fifty minutes, a 2 GB sparse file named .kar, and a pipe.
python3 - "$work" <<'PY'
import os, struct, sys
w = sys.argv[1]
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)
def smf(track, division=96):
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
            + b"MTrk" + struct.pack(">I", len(track)) + track)
garbage = b"\x00\x90\x3c\x64" + b"".join(vlq(0x0FFFFFFF) + b"\xb0\x07\x64" for _ in range(40))
open(f"{w}/garbage-delta.mid", "wb").write(smf(garbage + b"\x00\xff\x2f\x00"))
slow = b"\x00\xff\x51\x03\xff\xff\xff" + vlq(0x0FFFFFFF) + b"\x90\x3c\x64"
open(f"{w}/tempo-ffffff.mid", "wb").write(smf(slow))
step = (5 * 3600 + 50 * 60) * 1000 // 60000
dense = b"".join(vlq(step) + bytes([0x90, 60 + i % 12, 100 if i % 2 == 0 else 0]) for i in range(60000))
open(f"{w}/six-hours.mid", "wb").write(smf(b"\x00\xff\x51\x03\x07\xa1\x20" + dense + b"\x00\xff\x2f\x00", 500))
with open(f"{w}/huge.kar", "wb") as f:
    f.write(smf(slow))
    f.truncate(2 * 1024 ** 3)
os.mkfifo(f"{w}/pipe.kar")
PY

echo "== every test data song and the damaged files"
{ find "$data/audio" "$data/midi" "$data/kar" -type f ! -name '*.txt' ! -name '*.md' -print0 2>/dev/null
  printf '%s\0' "$work"/garbage-delta.mid "$work"/tempo-ffffff.mid "$work"/six-hours.mid \
    "$work"/huge.kar "$work"/pipe.kar; } \
  | xargs -0 "$tool" song-load > "$work/loads.json" || true
python3 - "$work/loads.json" "$work" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
slowest = max(rows, key=lambda r: r["load_ms"])
largest = max(rows, key=lambda r: r.get("load_peak_mb", 0))
print(f"{len(rows)} files, {sum(r['loaded'] for r in rows)} loaded; slowest load "
      f"{slowest['load_ms']:.1f} ms ({slowest['file']}); most memory a load took "
      f"{largest.get('load_peak_mb', 0):.1f} MB ({largest['file']})")
for r in rows:
    if r["file"].startswith(sys.argv[2]):
        print(f"  {r['file'].split('/')[-1]}: {'loaded' if r['loaded'] else 'refused: ' + r.get('why', '')} "
              f"({r['load_ms']:.1f} ms, {r.get('load_peak_mb', 0):.1f} MB)")
over = [r for r in rows if r["load_ms"] >= 100 or r.get("load_peak_mb", 0) >= 50]
print("targets (every load < 100 ms and < 50 MB):", "met" if not over else
      "missed by " + ", ".join(r["file"].split("/")[-1] for r in over))
PY

echo "== a 60-minute WAV song"
sox -n -r 44100 -c 2 -b 16 "$work/hour.wav" synth 3600 sine 440 vol 0.3
"$tool" song-load --play "$work/hour.wav"
