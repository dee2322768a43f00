# Sourced by with-test-pulse.sh and with-test-pipewire.sh: what the two private test sound servers
# share — the device names tests find them by, the devices themselves, and the check that the
# server has settled before tests start.

export TUNELARKE_TEST_SINK=tunelarke_test_out
export TUNELARKE_TEST_MIC_FEED=tunelarke_test_mic_feed
export TUNELARKE_TEST_MIC=tunelarke_test_mic
export TUNELARKE_TEST_ROOM=tunelarke_test_room

# True while the process runs. A server killed after its starter script ended is nobody's child
# and may stay a zombie for good where nothing reaps orphans: it counts as gone.
still_running() {
  [ -e "/proc/$1" ] && ! grep -q "^[0-9]* (.*) Z" "/proc/$1/stat" 2>/dev/null
}

# Sets `build` (the build folder, absolute) and `rt` (a fresh private folder for the server, kept
# in $build/test-KIND.dir), stops a server of this kind that an interrupted run left behind, and
# makes sure the server goes with its folder however the test command ends. The caller defines
# stop_server FOLDER first.
begin_test_server() {
  local kind=$1
  build=$2
  mkdir -p "$build"
  build=$(cd "$build" && pwd)
  state="$build/test-$kind.dir"
  if [ -f "$state" ]; then
    stop_server "$(cat "$state")"
    rm -f "$state"
  fi
  rt=$(mktemp -d "/tmp/tunelarke-$kind.XXXXXX")
  chmod 700 "$rt"
  echo "$rt" > "$state"
  trap 'stop_server "$rt" || true; rm -f "$state" || true' EXIT
  trap 'exit 130' INT TERM
}

# The devices of both servers, made when the server starts, as a desktop's are (a program that
# connects again after a restart finds them there at once):
#   - a null sink as the default output; its ".monitor" source hears everything played;
#   - a second null sink that tests feed (paplay --latency-msec=500 -d <feed sink> file.wav: with
#     less buffer a feed starved by a busy machine makes the microphone skip), with a remap source on
#     its monitor: a virtual microphone that is not flagged as a monitor, the default source;
#   - a remap source on the output's monitor, not flagged as a monitor either: an input that hears
#     the program's output as a microphone in the room would (its name says nothing of a
#     microphone, so start-up never takes it for one).
# Each server's script lists them in its own configuration.

# The lines that wait (5 s at most) until the server answers; LOG is shown when it does not.
test_answer_script() {
  local log=$1
  cat <<ANSWER
for _ in \$(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
pactl info >/dev/null || { echo "The private test sound server does not answer:"; cat "$log"; exit 1; }
ANSWER
}

# The lines that wait for the devices and make them the server's defaults.
test_default_device_script() {
  cat <<DEFAULTS
for _ in \$(seq 1 50); do
  pactl list short sources | grep -q "^[0-9]*[[:space:]]$TUNELARKE_TEST_MIC[[:space:]]" && break
  sleep 0.1
done
pactl set-default-sink $TUNELARKE_TEST_SINK || exit 1
pactl set-default-source $TUNELARKE_TEST_MIC || exit 1
DEFAULTS
}

# Writes the lines of a script that waits until the program's own output on the server flows in
# step with the clock and with a short latency: a server that still plays out what it rendered
# ahead (an idle null sink runs far ahead) would make the first tests hear late or not at all.
# The figures are the program's (the tool's engine bench: sound taken by the server against the
# time passed, and the output latency), not the server's: PipeWire reports every latency as 0.
# Without the tool (a build of the engine tests only) there is nothing to wait for.
test_settle_script() {
  local tool=$1
  cat <<SETTLE
if [ -x "$tool" ]; then
  for _ in \$(seq 1 30); do
    line=\$("$tool" engine-bench --sources 0 --seconds 0.5 2>/dev/null)
    echo "\$line" | awk '{
        match(\$0, /"audio_s":[0-9.]+/); audio = substr(\$0, RSTART + 10, RLENGTH - 10) + 0
        match(\$0, /"wall_s":[0-9.]+/); wall = substr(\$0, RSTART + 9, RLENGTH - 9) + 0
        match(\$0, /"latency_ms_max":[0-9.]+/); lat = substr(\$0, RSTART + 17, RLENGTH - 17) + 0
        exit !(wall > 0 && audio >= 0.9 * wall && lat > 0 && lat < 150) }' && exit 0
    sleep 0.2
  done
  echo "warning: the test sound server did not settle: \$line"
fi
exit 0
SETTLE
}

# Runs the command given to the test script, not as exec: the caller's trap must run at its end.
run_test_command() {
  set +e
  "$@"
  local status=$?
  set -e
  return $status
}
