#!/usr/bin/env bash
# Builds Tessarine in Release and runs every benchmark program, printing the
# figures. The X11 benchmarks start a throwaway test desktop of their own
# (Xorg with the dummy driver and openbox) and stop it when they end; they
# need no display of the user's. X11RestoreBenchmark prints restores of 100
# and 500 windows against the pipelined floor and a wmctrl loop, and capture
# under 1,000 moves/s; X11StartupBenchmark the program's start-up among 0,
# 100 and 500 windows; X11IdleBenchmark its wake-ups in an idle minute among
# 200; X11MaximizedRestoreBenchmark restores of 1, 4 and 8 maximized GTK
# windows under openbox and under xfwm4 with its compositor
# (docs/performance.md). Benchmarks are not part of scripts/test.sh.
#
# TESSARINE_SKIP_INSTALL=1 skips the package installation;
# TESSARINE_BUILD_DIR chooses the build folder (default build-release).
# Arguments go to every program (e.g. --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-common.sh

build_dir="${TESSARINE_BUILD_DIR:-build-release}"
prepare_build "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" --parallel "$(nproc)"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
status=0
found=0
for program in "$build_dir"/Benchmarks/*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    found=1
    printf '\n== %s\n' "$(basename "$program")"
    if ! "$program" "$@"; then
        echo "$(basename "$program") failed" >&2
        status=1
    fi
done
if [ "$found" = 0 ]; then
    echo "No benchmark programs were built (is libbenchmark-dev installed?)." >&2
    exit 1
fi
exit "$status"
