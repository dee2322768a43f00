#!/usr/bin/env bash
# CPU time of the four voice effects (reverb, equaliser, echo, compressor) on a minute of voice,
# against sox running its own reverb, equalizer, echo and compand on the same file. Each command
# runs RUNS times, in turn; the script prints the user+system seconds of every run and the median
# of each. Needs sox (Debian package sox).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TUNELARKE_BUILD_DIR:-$top/build}"
runs="${1:-7}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A minute of voice-like sound: pink noise shaped by a slow tremolo, mono, 16 bits, 44.1 kHz.
sox -n -r 44100 -c 1 -b 16 "$work/voice.wav" synth 60 pinknoise tremolo 3 60 vol 0.3
ours=("$build/src/tools/tunelarke-tool" fx --chain wavesreverb,parameq,echo,compressor "$work/voice.wav" "$work/ours.wav")
theirs=(sox "$work/voice.wav" "$work/sox.wav" reverb 50 50 100 100 0 0 equalizer 8000 12q 0 echo 0.8 0.5 500 0.5
        compand 0.01,0.2 -60,-60,-20,-20,0,-13.33 0)
cpu() { /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}'; }
"${ours[@]}" && "${theirs[@]}"  # warm-up
: > "$work/ours.txt"; : > "$work/sox.txt"
for _ in $(seq 1 "$runs"); do
  cpu "${ours[@]}" >> "$work/ours.txt"
  cpu "${theirs[@]}" >> "$work/sox.txt"
done
median() { sort -g "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "tunelarke-tool fx: $(tr '\n' ' ' < "$work/ours.txt")-> median $(median "$work/ours.txt") s"
echo "sox:               $(tr '\n' ' ' < "$work/sox.txt")-> median $(median "$work/sox.txt") s"
