#!/usr/bin/env bash
# Usage: with-test-pulse.sh BUILD_DIR COMMAND [ARGS...]
#
# Starts a private PulseAudio server for the length of COMMAND and stops it however COMMAND ends.
# Its devices (test-server-common.sh): a null sink as the default output, whose ".monitor" hears
# everything played, and a virtual microphone fed through a second null sink, each null sink kept
# running by a stream of silence like a real device. Tests find the server and the names through
# the environment variables exported here and there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/test-server-common.sh"

build_arg=$1; shift

stop_server() {
  local rt=$1 pid=
  [ -d "$rt" ] || return 0
  [ -f "$rt/pulse/pid" ] && pid=$(cat "$rt/pulse/pid" 2>/dev/null)
  XDG_RUNTIME_DIR="$rt" HOME="$rt" pulseaudio -k >/dev/null 2>&1 || true
  # Let it finish going away before its folder is removed, and never fail the run over cleanup.
  if [ -n "$pid" ]; then
    for _ in $(seq 1 50); do
      still_running "$pid" || break
      sleep 0.1
    done
    kill -9 "$pid" >/dev/null 2>&1 || true
  fi
  rm -rf "$rt" 2>/dev/null || { sleep 0.5; rm -rf "$rt" 2>/dev/null || true; }
}

# A server left behind by an interrupted run never blocks this one.
begin_test_server pulse "$build_arg"

cat > "$rt/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$rt/native
load-module module-null-sink sink_name=$TUNELARKE_TEST_SINK rate=44100 channels=2 sink_properties=device.description="Tunelarke\ Test\ Output"
load-module module-null-sink sink_name=$TUNELARKE_TEST_MIC_FEED rate=44100 channels=2 sink_properties=device.description="Tunelarke\ Microphone\ Feed"
load-module module-remap-source source_name=$TUNELARKE_TEST_MIC master=$TUNELARKE_TEST_MIC_FEED.monitor source_properties=device.description="Tunelarke\ Test\ Microphone"
load-module module-remap-source source_name=$TUNELARKE_TEST_ROOM master=$TUNELARKE_TEST_SINK.monitor source_properties=device.description="Tunelarke\ Test\ Room"
set-default-sink $TUNELARKE_TEST_SINK
set-default-source $TUNELARKE_TEST_MIC
PA

export PULSE_SERVER="unix:$rt/native"
export TUNELARKE_TEST_PULSE="$PULSE_SERVER"
export TUNELARKE_TEST_SERVER=pulseaudio
# Where the server keeps its pid, for tests that stop it for a while.
export TUNELARKE_TEST_PULSE_PID_FILE="$rt/pulse/pid"

# Starting the server is a script of its own, so that a test can kill the server and start it
# again as a restarted desktop sound server would come back: same socket, same devices.
{
  cat <<START
#!/usr/bin/env bash
set -u
export XDG_RUNTIME_DIR="$rt" HOME="$rt" PULSE_SERVER="$PULSE_SERVER"
# A server still running (a restart) is killed first, and gone before the new one starts.
if pid=\$(cat "$rt/pulse/pid" 2>/dev/null) && kill -9 "\$pid" 2>/dev/null; then
  for _ in \$(seq 1 100); do
    [ -e /proc/\$pid ] && ! grep -q "^[0-9]* (.*) Z" /proc/\$pid/stat 2>/dev/null || break
    sleep 0.05
  done
fi
# A killed server that nothing reaped leaves its pid file behind, which would stop the new one.
rm -f "$rt/pulse/pid"
pulseaudio --daemonize --exit-idle-time=-1 --disallow-exit --use-pid-file=yes \\
  --log-target="file:$rt/server.log" -n -F "$rt/server.pa" \\
  || { echo "The private test sound server did not start:"; cat "$rt/server.log" 2>/dev/null; exit 1; }
START
  test_answer_script "$rt/server.log"
  cat <<START
# A null sink left idle renders far ahead, so a stream connecting to it stalls and its monitor
# hears nothing: a stream of silence keeps each of them running.
for sink in "$TUNELARKE_TEST_SINK" "$TUNELARKE_TEST_MIC_FEED"; do
  pacat --playback --device="\$sink" --raw --format=s16le --rate=44100 --channels=2 \\
    --latency-msec=10 < /dev/zero >/dev/null 2>&1 &
done
START
  test_settle_script "$build/src/tools/tunelarke-tool"
} > "$rt/start.sh"
chmod +x "$rt/start.sh"
export TUNELARKE_TEST_PULSE_RESTART="$rt/start.sh"
"$rt/start.sh"
echo "Private test sound server (PulseAudio) at $PULSE_SERVER"

run_test_command "$@"
