#!/usr/bin/env bash
# The MIDI channel strip's refresh while a song plays, on the private test sound server: for the
# General MIDI sound test song (86 KB) and a generated 500 KB song, a minute each, the first half
# without the refresh and the second with it every 25 ms (over tunelarke-tool strip-bench). Targets:
# the refresh costs < 1 % of one core (refresh_percent_of_core: the two CPU figures also differ by
# what the song itself plays in each half), < 250 µs a call.
#   bench/strip.sh [BUILD_DIR] [TESTDATA_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
data=${2:-$top/../shared/testdata}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A format 0 song of about 500 KB: notes on all sixteen channels with program, volume and pan
# changes among them, five minutes long.
python3 - "$work/big.mid" <<'PY'
import struct, sys
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)
track = bytearray()
step = 0
while len(track) < 500_000:
    ch = step % 16
    track += vlq(0) + bytes([0xC0 | ch, (step * 7) % 128])
    track += vlq(0) + bytes([0xB0 | ch, 7, 40 + step % 80])
    track += vlq(0) + bytes([0xB0 | ch, 10, step % 128])
    track += vlq(0) + bytes([0x90 | ch, 40 + step % 40, 90])
    track += vlq(12) + bytes([0x80 | ch, 40 + step % 40, 0])
    step += 1
track += vlq(0) + b"\xFF\x2F\x00"
head = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96)
open(sys.argv[1], "wb").write(head + b"MTrk" + struct.pack(">I", len(track)) + bytes(track))
PY
"$top/tests/with-test-pulse.sh" "$build" \
  "$build/src/tools/tunelarke-tool" strip-bench "$data/midi/jazz-soft/test-all-gs-sounds.mid" \
  "$work/big.mid" --seconds 60 | grep '^{'
