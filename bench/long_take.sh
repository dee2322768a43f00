#!/usr/bin/env bash
# Long takes: a 60-minute take on the null backend (recorded as fast as the disk allows) and a
# 10-minute take on the private test sound server, each checked for every sample of a known
# signal and for resident memory that stays flat after the first minute.
#   bench/long_take.sh [BUILD_DIR] [SERVER_MINUTES]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
minutes=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== 60 minutes on the null backend"
"$build/bench/tunelarke-long-take-bench" 60

echo "== $minutes minutes on the private test sound server"
sox -n -r 44100 -c 1 -b 16 "$work/voice.wav" synth "$((minutes * 60 - 5))" whitenoise vol 0.3
"$top/tests/with-test-pulse.sh" "$build" bash -c '
  set -euo pipefail
  work=$1 build=$2 minutes=$3
  "$build/src/tools/tunelarke-tool" record "$work/take.wav" --seconds "$((minutes * 60))" > "$work/record.log" 2>&1 &
  tool=$!
  sleep 2
  paplay -d "$TUNELARKE_TEST_MIC_FEED" "$work/voice.wav" &
  first=
  peak=0
  while kill -0 "$tool" 2>/dev/null; do
    rss=$(awk "/^VmRSS/ { print \$2 }" "/proc/$tool/status" 2>/dev/null || echo 0)
    [ -n "$rss" ] || rss=0
    if [ -z "$first" ] && [ "$rss" -gt 0 ] && [ "$SECONDS" -ge 60 ]; then first=$rss; fi
    [ "$rss" -gt "$peak" ] && peak=$rss
    sleep 10
  done
  wait "$tool" || true
  cat "$work/record.log"
  echo "resident memory after the first minute: $((first / 1024)) MB, highest: $((peak / 1024)) MB, growth $(((peak - first) / 1024)) MB"
  "$build/bench/tunelarke-long-take-bench" --find "$work/voice.wav" "$work/take.wav"
' _ "$work" "$build" "$minutes"
