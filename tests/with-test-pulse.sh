#!/usr/bin/env bash
# Usage: with-test-pulse.sh BUILD_DIR COMMAND [ARGS...]
#
# Starts a private PulseAudio server for the length of COMMAND and stops it however COMMAND ends.
# The server has:
#   - a null sink as the default output; its ".monitor" source hears everything played;
#   - a second null sink that tests feed (paplay -d <feed sink> file.wav), with a remap source on its
#     monitor: a virtual microphone that is not flagged as a monitor, set as the default source,
#     kept running by a stream of silence like a real microphone.
# Tests find the server and the names through the environment variables exported below.
set -euo pipefail

build=$1; shift
mkdir -p "$build"
state="$build/test-pulse.dir"

stop_server() {
  local rt=$1 pid=
  [ -d "$rt" ] || return 0
  [ -f "$rt/pulse/pid" ] && pid=$(cat "$rt/pulse/pid" 2>/dev/null)
  XDG_RUNTIME_DIR="$rt" HOME="$rt" pulseaudio -k >/dev/null 2>&1 || true
  # Let it finish going away before its folder is removed, and never fail the run over cleanup.
  if [ -n "$pid" ]; then
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" >/dev/null 2>&1 || true
  fi
  rm -rf "$rt" 2>/dev/null || { sleep 0.5; rm -rf "$rt" 2>/dev/null || true; }
}

# A server left behind by an interrupted run never blocks this one.
if [ -f "$state" ]; then
  stop_server "$(cat "$state")"
  rm -f "$state"
fi

rt=$(mktemp -d /tmp/tunelarke-pulse.XXXXXX)
chmod 700 "$rt"
echo "$rt" > "$state"
trap 'stop_server "$rt" || true; rm -f "$state" || true' EXIT
trap 'exit 130' INT TERM

export TUNELARKE_TEST_SINK=tunelarke_test_out
export TUNELARKE_TEST_MIC_FEED=tunelarke_test_mic_feed
export TUNELARKE_TEST_MIC=tunelarke_test_mic

cat > "$rt/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$rt/native
load-module module-null-sink sink_name=$TUNELARKE_TEST_SINK rate=44100 channels=2 sink_properties=device.description="Tunelarke\ Test\ Output"
load-module module-null-sink sink_name=$TUNELARKE_TEST_MIC_FEED rate=44100 channels=2 sink_properties=device.description="Tunelarke\ Microphone\ Feed"
load-module module-remap-source source_name=$TUNELARKE_TEST_MIC master=$TUNELARKE_TEST_MIC_FEED.monitor source_properties=device.description="Tunelarke\ Test\ Microphone"
set-default-sink $TUNELARKE_TEST_SINK
set-default-source $TUNELARKE_TEST_MIC
PA

XDG_RUNTIME_DIR="$rt" HOME="$rt" pulseaudio --daemonize --exit-idle-time=-1 --disallow-exit \
  --use-pid-file=yes --log-target="file:$rt/server.log" -n -F "$rt/server.pa" \
  || { echo "The private test sound server did not start:"; cat "$rt/server.log" 2>/dev/null; exit 1; }

export PULSE_SERVER="unix:$rt/native"
export TUNELARKE_TEST_PULSE="$PULSE_SERVER"
for _ in $(seq 1 50); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null || { echo "The private test sound server does not answer."; cat "$rt/server.log"; exit 1; }
# Keep both null sinks running with a short block, as sound cards do. A null sink left idle
# renders silence up to two seconds ahead, and a low-latency stream that connects to it then waits
# that long before the sink asks for more; and a null sink's monitor delivers only while something
# plays, whereas a real microphone always delivers sound, silence included. A stream of silence
# into each sink settles both: the microphone runs on, and the sinks stay a few ms ahead.
for sink in "$TUNELARKE_TEST_SINK" "$TUNELARKE_TEST_MIC_FEED"; do
  pacat --playback --device="$sink" --raw --format=s16le --rate=44100 --channels=2 \
    --latency-msec=10 < /dev/zero >/dev/null 2>&1 &
done
# Wait until both keepers play and the sinks have played out what they rendered ahead before.
settled=
for _ in $(seq 1 100); do
  sleep 0.1
  [ "$(pactl list short sink-inputs | wc -l)" -ge 2 ] || continue
  pactl list sinks | awk '/^[ \t]+Latency:/ { if ($2 > 50000) bad = 1 } END { exit bad }' || continue
  settled=1
  break
done
[ -n "$settled" ] || echo "warning: the test sound server's sinks did not settle to a short latency"
echo "Private test sound server at $PULSE_SERVER"

# Not exec: the trap must run when the command ends.
set +e
"$@"
status=$?
set -e
exit $status
