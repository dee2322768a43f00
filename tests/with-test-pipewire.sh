#!/usr/bin/env bash
# Usage: with-test-pipewire.sh BUILD_DIR COMMAND [ARGS...]
#
# Starts a private PipeWire (pipewire, WirePlumber, and pipewire-pulse, the PulseAudio-protocol
# server most desktops run) for the length of COMMAND and stops it however COMMAND ends, with the
# same devices and environment as with-test-pulse.sh (test-server-common.sh), so the same tests
# run against it.
#
# TUNELARKE_TEST_PIPEWIRE_MIN_QUANTUM=1024 makes the server keep cycles of at least that many
# frames, as PipeWire does by itself inside a virtual machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/test-server-common.sh"

build_arg=$1; shift

# Stops what runs from the folder `rt` (each process by its id), then removes the folder.
stop_server() {
  local rt=$1 pid
  [ -d "$rt" ] || return 0
  for name in pipewire-pulse wireplumber pipewire dbus; do
    pid=$(cat "$rt/$name.pid" 2>/dev/null) || continue
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 1 50); do
      still_running "$pid" || break
      sleep 0.1
    done
    kill -9 "$pid" >/dev/null 2>&1 || true
  done
  rm -rf "$rt" 2>/dev/null || { sleep 0.5; rm -rf "$rt" 2>/dev/null || true; }
}

begin_test_server pipewire "$build_arg"
mkdir -p "$rt/config/pipewire/pipewire.conf.d" "$rt/config/pipewire/pipewire-pulse.conf.d" "$rt/state"

# The devices come with the server, as a desktop's do: a program that connects again after a
# restart finds them there at once.
cat > "$rt/config/pipewire/pipewire-pulse.conf.d/30-test-devices.conf" <<CONF
pulse.cmd = [
  { cmd = "load-module" args = "module-null-sink sink_name=$TUNELARKE_TEST_SINK rate=44100 channels=2 sink_properties=\\"device.description='Tunelarke Test Output'\\"" }
  { cmd = "load-module" args = "module-null-sink sink_name=$TUNELARKE_TEST_MIC_FEED rate=44100 channels=2 sink_properties=\\"device.description='Tunelarke Microphone Feed'\\"" }
  { cmd = "load-module" args = "module-remap-source source_name=$TUNELARKE_TEST_MIC master=$TUNELARKE_TEST_MIC_FEED.monitor source_properties=\\"device.description='Tunelarke Test Microphone'\\"" }
  { cmd = "load-module" args = "module-remap-source source_name=$TUNELARKE_TEST_ROOM master=$TUNELARKE_TEST_SINK.monitor source_properties=\\"device.description='Tunelarke Test Room'\\"" }
]
CONF
if [ -n "${TUNELARKE_TEST_PIPEWIRE_MIN_QUANTUM:-}" ]; then
  q=$TUNELARKE_TEST_PIPEWIRE_MIN_QUANTUM
  echo "context.properties = { default.clock.min-quantum = $q }" \
    > "$rt/config/pipewire/pipewire.conf.d/50-min-quantum.conf"
  echo "pulse.properties = { pulse.min.quantum = $q/48000 }" \
    > "$rt/config/pipewire/pipewire-pulse.conf.d/50-min-quantum.conf"
fi

export PULSE_SERVER="unix:$rt/pulse/native"
export TUNELARKE_TEST_PULSE="$PULSE_SERVER"
export TUNELARKE_TEST_SERVER=pipewire
# The process that answers the program: tests stop it for a while.
export TUNELARKE_TEST_PULSE_PID_FILE="$rt/pipewire-pulse.pid"
# Where PipeWire's own tools find the server (tests start pw-loopback on it).
export TUNELARKE_TEST_PIPEWIRE_DIR="$rt"

# Everything the servers find in the environment points into the folder. WirePlumber exits
# without a session bus, so the folder has a private one; a restart keeps it.
env_line="export XDG_RUNTIME_DIR='$rt' PIPEWIRE_RUNTIME_DIR='$rt' XDG_CONFIG_HOME='$rt/config'"
env_line+=" XDG_STATE_HOME='$rt/state' HOME='$rt' DBUS_SESSION_BUS_ADDRESS='unix:path=$rt/bus'"
env_line+=" PULSE_SERVER='$PULSE_SERVER'"
(
  eval "$env_line"
  dbus-daemon --session --address="unix:path=$rt/bus" --fork --print-pid > "$rt/dbus.pid"
)

# Starting (and restarting: same socket, same devices) is a script of its own, as for PulseAudio.
{
  cat <<START
#!/usr/bin/env bash
set -u
$env_line
for name in pipewire-pulse wireplumber pipewire; do
  pid=\$(cat "$rt/\$name.pid" 2>/dev/null) || continue
  kill -9 "\$pid" 2>/dev/null || continue
  for _ in \$(seq 1 100); do
    [ -e /proc/\$pid ] && ! grep -q "^[0-9]* (.*) Z" /proc/\$pid/stat 2>/dev/null || break
    sleep 0.05
  done
done
rm -f "$rt/pipewire-0" "$rt/pipewire-0.lock" "$rt/pipewire-0-manager" "$rt/pipewire-0-manager.lock"
rm -rf "$rt/pulse"
# setsid: the servers outlive this script and the test that ran it.
setsid pipewire >> "$rt/pipewire.log" 2>&1 < /dev/null & echo \$! > "$rt/pipewire.pid"
for _ in \$(seq 1 100); do
  [ -S "$rt/pipewire-0" ] && break
  sleep 0.05
done
[ -S "$rt/pipewire-0" ] || { echo "The private PipeWire did not start:"; cat "$rt/pipewire.log"; exit 1; }
setsid wireplumber >> "$rt/wireplumber.log" 2>&1 < /dev/null & echo \$! > "$rt/wireplumber.pid"
setsid pipewire-pulse >> "$rt/pipewire-pulse.log" 2>&1 < /dev/null & echo \$! > "$rt/pipewire-pulse.pid"
START
  test_answer_script "$rt/pipewire-pulse.log"
  test_default_device_script
  test_settle_script "$build/src/tools/tunelarke-tool"
} > "$rt/start.sh"
chmod +x "$rt/start.sh"
export TUNELARKE_TEST_PULSE_RESTART="$rt/start.sh"
"$rt/start.sh"
echo "Private test sound server (PipeWire) at $PULSE_SERVER"

run_test_command "$@"
