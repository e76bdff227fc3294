#!/usr/bin/env bash
# Renders every settings tab and the log window, in English and in Persian, to
# PNG files under docs/screenshots/ (Qt's offscreen platform, no display needed).
#
# Usage: scripts/render-screenshots.sh [BUILD_DIR]   (default: build-screenshots)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-screenshots}"

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build "$build" --target SettingsTests --parallel 3

mkdir -p "$root/docs/screenshots"
QT_QPA_PLATFORM=offscreen TESSARINE_SCREENSHOTS_DIR="$root/docs/screenshots" \
    "$build/bin/SettingsTests" --gtest_also_run_disabled_tests \
    --gtest_filter='ScreenshotRenderer.DISABLED_*'
ls -1 "$root/docs/screenshots"
