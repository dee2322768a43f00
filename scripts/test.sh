#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test against a private PulseAudio server that
# lives only as long as this script, then the sound-server tests again against a private PipeWire.
# Then the same suite again under AddressSanitizer with UndefinedBehaviorSanitizer (the sound-server
# tests too, on PulseAudio: the two servers differ in the server, not in our memory use), and the
# engine-level tests under ThreadSanitizer, each in a build folder of its own.
#
#   scripts/test.sh [--quick] [ctest arguments…]
#
# --quick runs the normal build's tests only, for a quicker turn while working; CI runs all.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TUNELARKE_BUILD_DIR:-$top/build}"
quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
"$top/scripts/install-deps.sh"
echo "== The sources are formatted"
"$top/scripts/check-format.sh"
"$top/scripts/build.sh"
"$top/tests/with-test-pulse.sh" "$build" \
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
echo "== The sound-server tests on PipeWire"
"$top/tests/with-test-pipewire.sh" "$build" \
  ctest --test-dir "$build" --output-on-failure -L sound_server "$@"
[ "$quick" -eq 1 ] && exit 0

# Suppressions and options of the sanitizers: third-party libraries only, each with its reason.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$top/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$top/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

asan="$build-asan"
echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
TUNELARKE_BUILD_DIR="$asan" TUNELARKE_CMAKE_ARGS="-DTUNELARKE_SANITIZE=address" "$top/scripts/build.sh"
"$top/tests/with-test-pulse.sh" "$asan" \
  ctest --test-dir "$asan" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"

tsan="$build-tsan"
echo "== ThreadSanitizer: the engine-level tests on the null backend"
TUNELARKE_BUILD_DIR="$tsan" TUNELARKE_CMAKE_ARGS="-DTUNELARKE_SANITIZE=thread" \
  "$top/scripts/build.sh" engine_tests fx_tests midi_tests platform_tests voice_tests
(
  cd "$tsan"
  for unit in engine_tests fx_tests midi_tests platform_tests; do
    QT_QPA_PLATFORM=offscreen "./tests/unit/$unit" --gtest_brief=1
  done
  QT_QPA_PLATFORM=offscreen ./tests/widgets/voice_tests --gtest_brief=1 --gtest_filter='TakeWriter*:VoiceRecorder*'
)
