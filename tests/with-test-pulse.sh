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

export PULSE_SERVER="unix:$rt/native"
export TUNELARKE_TEST_PULSE="$PULSE_SERVER"
# Where the server keeps its pid, for tests that stop it for a while.
export TUNELARKE_TEST_PULSE_PID_FILE="$rt/pulse/pid"

# Starting the server is a script of its own, so that a test can kill the server and start it
# again as a restarted desktop sound server would come back: same socket, same devices.
cat > "$rt/start.sh" <<START
#!/usr/bin/env bash
set -u
export XDG_RUNTIME_DIR="$rt" HOME="$rt" PULSE_SERVER="$PULSE_SERVER"
# A server still running (a restart) is killed first, and gone before the new one starts.
if pid=\$(cat "$rt/pulse/pid" 2>/dev/null) && kill -9 "\$pid" 2>/dev/null; then
  for _ in \$(seq 1 100); do
    kill -0 "\$pid" 2>/dev/null || break
    sleep 0.05
  done
fi
pulseaudio --daemonize --exit-idle-time=-1 --disallow-exit --use-pid-file=yes \\
  --log-target="file:$rt/server.log" -n -F "$rt/server.pa" \\
  || { echo "The private test sound server did not start:"; cat "$rt/server.log" 2>/dev/null; exit 1; }
for _ in \$(seq 1 50); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null || { echo "The private test sound server does not answer."; cat "$rt/server.log"; exit 1; }
# A null sink left idle renders far ahead, so a stream connecting to it stalls and its monitor
# hears nothing: a stream of silence keeps each of them running.
for sink in "$TUNELARKE_TEST_SINK" "$TUNELARKE_TEST_MIC_FEED"; do
  pacat --playback --device="\$sink" --raw --format=s16le --rate=44100 --channels=2 \\
    --latency-msec=10 < /dev/zero >/dev/null 2>&1 &
done
# Wait until both keepers play and the sinks have played out what they rendered ahead before.
for _ in \$(seq 1 100); do
  sleep 0.1
  [ "\$(pactl list short sink-inputs | wc -l)" -ge 2 ] || continue
  pactl list sinks | awk '/^[ \\t]+Latency:/ { if (\$2 > 50000) bad = 1 } END { exit bad }' || continue
  exit 0
done
echo "warning: the test sound server's sinks did not settle to a short latency"
START
chmod +x "$rt/start.sh"
export TUNELARKE_TEST_PULSE_RESTART="$rt/start.sh"
"$rt/start.sh"
echo "Private test sound server at $PULSE_SERVER"

# Not exec: the trap must run when the command ends.
set +e
"$@"
status=$?
set -e
exit $status
