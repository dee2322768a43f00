#!/usr/bin/env bash
# Renders the main window, offscreen, on the private test sound server: after start-up into
# docs/main-window.png (the picture the README shows), the stages of a karaoke song sung, saved and
# heard into docs/road-*.png (from the test that walks that road), and at each stage a singer goes
# through into data/help/images/ (the pictures of the help files). Run it again whenever the look
# changes.
#   scripts/render-main-window.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
cmake --build "$build" --target tunelarke-tool tunelarke-help-shots sound_server_tests
mkdir -p "$top/docs" "$top/data/help/images"
"$top/tests/with-test-pulse.sh" "$build" env QT_QPA_PLATFORM=offscreen \
  "$build/src/tools/tunelarke-tool" window-shot "$top/docs/main-window.png"
echo "wrote $top/docs/main-window.png"
"$top/tests/with-test-pulse.sh" "$build" env QT_QPA_PLATFORM=offscreen \
  TUNELARKE_ROAD_SHOTS_DIR="$top/docs" \
  "$build/tests/integration/sound_server_tests" --gtest_brief=1 \
  --gtest_filter='EverySongKind/SingerRoad.LoadSingHearChangeSaveAndHearTheSungSong/Kar'
echo "wrote the stages of the road in $top/docs"
"$top/tests/with-test-pulse.sh" "$build" env QT_QPA_PLATFORM=offscreen \
  TUNELARKE_SHOTS_DIR="$top/data/help/images" \
  "$build/tests/integration/tunelarke-help-shots" --gtest_brief=1
echo "wrote the pictures in $top/data/help/images"
