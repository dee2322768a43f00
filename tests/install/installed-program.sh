#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary folder, the files where the desktop
# looks for them, the desktop entry and metadata validated, the installed tool naming the installed
# data, and the installed program started through its desktop entry's Exec line on the test sound
# server, ended by SIGTERM with status 0, and on an X server that goes away under it.
# Usage: installed-program.sh BUILD_DIR APP_ID
set -uo pipefail
build=$1
id=$2
prefix=/usr/local
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR="$root" cmake --install "$build" --prefix "$prefix" > "$root/install.log" 2>&1; then
  cat "$root/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
top="$root$prefix"

for f in bin/tunelarke bin/tunelarke-tool \
         share/tunelarke/songs/Twinkle_Twinkle_Little_Star.kar \
         share/tunelarke/help/help_eng.htm share/tunelarke/help/Aide.htm \
         share/tunelarke/help/help.css share/tunelarke/help/images/main-window.png \
         "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$id.svg" \
         "share/icons/hicolor/48x48/apps/$id.png" "share/icons/hicolor/128x128/apps/$id.png" \
         "share/icons/hicolor/256x256/apps/$id.png"; do
  [ -s "$top/$f" ] || fail "$f is not installed"
done
for size in 48 128 256; do
  got=$(file -b "$top/share/icons/hicolor/${size}x${size}/apps/$id.png" 2>/dev/null | grep -o "$size x $size")
  [ -n "$got" ] || ! command -v file > /dev/null || fail "the ${size}x${size} icon is not ${size} pixels"
done

# The validators fail on warnings as well as errors.
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$top/share/applications/$id.desktop" || fail "desktop-file-validate"
else
  echo "skipped: desktop-file-validate is not installed (package desktop-file-utils)"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$top/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
else
  echo "skipped: appstreamcli is not installed (package appstream)"
fi

# Nothing is looked up in the build or source folders: the installed tool names the installed data.
export XDG_DATA_HOME="$root/home/data" XDG_CONFIG_HOME="$root/home/config"
export QT_QPA_PLATFORM=offscreen
paths=$("$top/bin/tunelarke-tool" paths)
echo "$paths"
echo "$paths" | grep -qx "shared data: *$top/share/tunelarke" \
  || fail "tunelarke-tool paths does not name the installed data folder"

# Started as the desktop starts it: the entry's Exec line, the installed bin first on the path.
exec_line=$(sed -n 's/^Exec=//p' "$top/share/applications/$id.desktop")
[ "$exec_line" = tunelarke ] || fail "Exec line is '$exec_line'"
if [ -z "${PULSE_SERVER:-}" ]; then
  echo "skipped: starting the program needs the private test sound server (tests/with-test-pulse.sh)"
else
  # Waits until the program PID has started: the running-copy lock is in its program folder and
  # the window has come up.
  started() {
    for _ in $(seq 1 300); do
      [ -e "$XDG_DATA_HOME/Tunelarke/tunelarke.lock" ] && break
      sleep 0.1
    done
    sleep 2
    kill -0 "$1" 2> /dev/null
  }
  # Waits (30 s at most) for the program PID to end and sets `status`; 124 when it went on.
  ended() {
    status=124
    for _ in $(seq 1 300); do
      if ! kill -0 "$1" 2> /dev/null; then
        wait "$1"
        status=$?
        return
      fi
      sleep 0.1
    done
    kill -KILL "$1"
  }

  PATH="$top/bin:$PATH" $exec_line > "$root/run.log" 2>&1 &
  pid=$!
  started "$pid" || fail "the installed program ended by itself"
  kill -TERM "$pid"
  ended "$pid"
  [ "$status" = 124 ] && fail "the program did not end within 30 s of SIGTERM"
  [ "$status" = 0 ] || { cat "$root/run.log"; fail "the program ended with status $status after SIGTERM"; }
  [ -d "$XDG_DATA_HOME/Tunelarke" ] || fail "the program folder was not made"
  [ -e "$XDG_DATA_HOME/Tunelarke/Twinkle_Twinkle_Little_Star.kar" ] \
    || fail "the demo song was not copied from the installed data"

  # On a real X server that goes away under it, the program completes its files and ends itself
  # (status 1): no hang, no crash in what is being destroyed.
  if command -v Xvfb > /dev/null; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 3> "$root/display" > "$root/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 1 100); do
      [ -s "$root/display" ] && break
      sleep 0.1
    done
    export XDG_DATA_HOME="$root/home-x/data" XDG_CONFIG_HOME="$root/home-x/config"
    # (In the sanitizer build: the keyboard library copies the X server's counted names with
    # strndup(), which AddressSanitizer's strict string check reads to their full count, past the
    # end of the server's reply, where the copy itself stops at the name's end.)
    DISPLAY=":$(head -1 "$root/display")" QT_QPA_PLATFORM=xcb PATH="$top/bin:$PATH" \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0" \
      $exec_line > "$root/x.log" 2>&1 &
    pid=$!
    started "$pid" || { cat "$root/x.log"; fail "the program on X ended by itself"; }
    kill -KILL "$xvfb"
    ended "$pid"
    [ "$status" = 124 ] && fail "the program did not end within 30 s of losing its display"
    [ "$status" = 1 ] || { cat "$root/x.log"; fail "the program ended with status $status after losing its display"; }
    grep -q "the display went away" "$root/x.log" \
      || { cat "$root/x.log"; fail "the program did not see its display go"; }
  else
    echo "skipped: losing the display needs Xvfb (package xvfb)"
  fi
fi

[ "$failures" -eq 0 ] && echo "installed program: all checks passed"
exit $((failures > 0))
