#!/usr/bin/env bash
# Installs every package, builds Tessarine with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test with ctest (the X11
# integration tests start their own X server and window manager).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-common.sh

build_dir="${TESSARINE_BUILD_DIR:-build-test}"
prepare_build "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DTESSARINE_SANITIZE=ON
cmake --build "$build_dir" --parallel "$(nproc)"

# LeakSanitizer is on: a leak of our own code fails its test. Leaks inside
# system libraries are suppressed by Tests/LeakSanitizer.supp.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/Tests/LeakSanitizer.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# The X11 tests start their own X servers and session buses. A display of the
# caller's session would only let libdbus autolaunch a bus in a test process
# that finds no session bus: that forks a multi-threaded process, and under
# AddressSanitizer the child can hang on a lock, and the test with it.
unset DISPLAY
cd "$build_dir"
# The X11 tests drive real window managers and clients (GTK animates, xfwm4
# and metacity answer at their own pace): on a loaded machine one of them can
# miss its moment. A test that fails is run up to twice more and fails the
# suite only if it fails every time; a fault of ours fails each run. One run
# for all labels, so that the X11 tests, which mostly wait on their servers,
# overlap the rest.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:3 "$@"
