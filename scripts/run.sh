#!/usr/bin/env bash
# Installs every package, builds Tessarine and starts it on the user's display.
# Without a reachable display ($DISPLAY empty or no X server answering) it
# shows Tessarine at work on a throwaway test desktop instead (Xorg with the
# dummy driver and openbox, see scripts/demo.sh): its files go to a temporary
# folder, never to the user's own, and everything stops when the show ends.
#
# TESSARINE_SKIP_INSTALL=1 skips the package installation;
# TESSARINE_BUILD_DIR and TESSARINE_BUILD_TYPE choose the build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-common.sh

build_dir="${TESSARINE_BUILD_DIR:-build}"
prepare_build "$build_dir" -DCMAKE_BUILD_TYPE="${TESSARINE_BUILD_TYPE:-RelWithDebInfo}"
cmake --build "$build_dir" --parallel "$(nproc)" --target tessarine

binary="$build_dir/bin/tessarine"
if [ ! -x "$binary" ]; then
    echo "The tessarine application was not built (is Qt 6 or the X11 backend missing?)." >&2
    exit 1
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$binary" "$@"
fi

echo "No X display is reachable (DISPLAY='${DISPLAY:-}'): showing Tessarine on a test desktop." >&2
work="$(mktemp -d "${TMPDIR:-/tmp}/tessarine-demo-XXXXXX")"
bash scripts/test-desktop.sh bash scripts/demo.sh "$(realpath "$binary")" "$work"
echo "Tessarine's files from this run (profiles, settings, log, screenshot) are in $work" >&2
