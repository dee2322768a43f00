#!/usr/bin/env bash
# Takes without gaps: TAKES takes of SECONDS seconds of a steady 440 Hz sine sung into the virtual
# microphone while the machine is busy (one CPU burner per core), on PulseAudio, on PipeWire, and
# on PipeWire with cycles of at least 1024 frames (what it chooses inside a virtual machine). For
# each take: holes the program filled with silence, splices nobody filled, the level; for the
# server: the program's output latency, mean and max.
#   bench/take_gaps.sh [BUILD_DIR] [TAKES] [SECONDS] [SERVERS]
# SERVERS: any of "pulse pipewire pipewire-1024" (all three unless given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
takes=${2:-20}
seconds=${3:-30}
servers=${4:-pulse pipewire pipewire-1024}
work=$(mktemp -d)
burners=()
stop_burners() {
  for p in "${burners[@]}"; do kill "$p" 2>/dev/null || true; done
  burners=()
}
trap 'stop_burners; rm -rf "$work"' EXIT
sox -n -r 44100 -c 1 -b 16 "$work/sine.wav" synth "$((seconds + 2))" sine 440 vol 0.5

one_server() {
  "$build/src/tools/tunelarke-tool" engine-bench --sources 8 --seconds 5 | sed 's/^/output: /'
  for i in $(seq 1 "$takes"); do
    # The feed asks for half a second of buffer: a feed starved by the burners would put its own
    # silence into the microphone, and that is not the program's to find.
    paplay --latency-msec=500 -d "$TUNELARKE_TEST_MIC_FEED" "$work/sine.wav" &
    feed=$!
    sleep 0.5
    "$build/src/tools/tunelarke-tool" record "$work/take.wav" --seconds "$seconds" 2>/dev/null | tail -1 \
      | sed 's/.*bytes of sound, /tool: /'
    kill "$feed" 2>/dev/null || true
    wait "$feed" 2>/dev/null || true
    "$build/bench/tunelarke-take-gaps-bench" "$work/take.wav" 440 1.0
  done
}
export -f one_server
export build takes seconds work

for n in $(seq 1 "$(nproc)"); do
  ( while :; do :; done ) &
  burners+=($!)
done
for server in $servers; do
  case $server in
    pulse)
      echo "== PulseAudio ($takes takes of $seconds s, $(nproc) CPU burners)"
      "$top/tests/with-test-pulse.sh" "$build" bash -c one_server ;;
    pipewire)
      echo "== PipeWire ($takes takes of $seconds s, $(nproc) CPU burners)"
      "$top/tests/with-test-pipewire.sh" "$build" bash -c one_server ;;
    pipewire-1024)
      echo "== PipeWire, min-quantum 1024 ($takes takes of $seconds s, $(nproc) CPU burners)"
      TUNELARKE_TEST_PIPEWIRE_MIN_QUANTUM=1024 "$top/tests/with-test-pipewire.sh" "$build" bash -c one_server ;;
    *) echo "unknown server: $server" >&2; exit 2 ;;
  esac
done
