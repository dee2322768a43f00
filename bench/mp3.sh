#!/usr/bin/env bash
# The MP3 player on the private test sound server, with two 10-minute stereo MP3 songs made for it
# (44100 Hz and 48000 Hz, in a temporary folder, deleted after). For each song: a short play at
# rate 1.0 and the whole song at rate 2.2; and the whole 44100 Hz song at rate 1.0 starting at +3
# semitones with its key changed every 5 seconds. Each is printed as one JSON line by
# tunelarke-tool mp3-play (load time, first sound after PlayMP3 and after StopMP3, CPU as a share
# of one core, resident memory after the first sound and at its peak, underruns), then a summary
# against the targets: first sound < 300 ms, LoadMP3 < 150 ms, memory growth < 10 MB, < 10 % of a
# core at 2.2 and with the key moving, no underrun, the song and its reader stopped in < 50 ms.
# Takes about twenty minutes.
#   bench/mp3.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
tool="$build/src/tools/tunelarke-tool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for rate in 44100 48000; do
  "$build/bench/tunelarke-mp3-fixture" "$work/song-$rate.mp3" "$rate" 600
done
"$top/tests/with-test-pulse.sh" "$build" bash -c '
  for f in "$1"/song-*.mp3; do
    "$2" mp3-play "$f" --rate 1.0 --seconds 20
    "$2" mp3-play "$f" --rate 2.2
  done
  "$2" mp3-play "$1/song-44100.mp3" --rate 1.0 --key 3 --key-every 5' - "$work" "$tool" \
  | tee "$work/runs.json"
python3 - "$work/runs.json" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.startswith("{")]
for r in rows:
    grow = r["peak_rss_mb"] - r["rss_mb"]
    keys = f' from key {r["key"]} with {r["key_changes"]} changes of key' if r["key_changes"] else ""
    print(f'{r["file"].rsplit("/", 1)[-1]} at {r["rate"]}{keys}: load {r["load_ms"]:.1f} ms, first sound '
          f'{r["first_sound_ms"]:.1f} ms (after a stop {r["first_sound_after_stop_ms"]:.1f} ms), '
          f'{r["cpu_percent_of_core"]:.1f} % of a core, memory +{grow:.1f} MB over '
          f'{r["played_s"]:.0f} s, {r["underruns"]:.0f} underruns, stopped and released in '
          f'{r["terminate_ms"]:.1f} ms')
ok = all(r["load_ms"] < 150 and 0 <= r["first_sound_ms"] < 300
         and 0 <= r["first_sound_after_stop_ms"] < 300 and r["peak_rss_mb"] - r["rss_mb"] < 10
         and r["underruns"] == 0 and r["terminate_ms"] < 50
         and (r["rate"] < 2.2 and not r["key_changes"] or r["cpu_percent_of_core"] < 10) for r in rows)
print("all targets met" if ok else "a target was missed")
PY
