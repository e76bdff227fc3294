#!/usr/bin/env bash
# Renders every settings tab and the log window, in English and in Persian, at
# 100 % and at 200 % scale (files ending in @2x), and in English on a dark
# palette at 100 % (files ending in -dark), to PNG files under
# docs/screenshots/ (Qt's offscreen platform, no display needed).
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
# The scale is fixed when the application starts: one run per scale.
for scale in 1 2; do
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$scale" \
        TESSARINE_SCREENSHOTS_DIR="$root/docs/screenshots" \
        "$build/bin/SettingsTests" --gtest_also_run_disabled_tests \
        --gtest_filter='ScreenshotRenderer.DISABLED_*'
done
ls -1 "$root/docs/screenshots"
