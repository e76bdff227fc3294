#!/usr/bin/env bash
# Starts a private X11 desktop like the one the X11 tests use (Xorg with the
# dummy video driver, openbox) and runs a command on it, for trying Tessarine
# by hand: `scripts/test-desktop.sh build-test/bin/tessarine`. Without a
# command it prints the display and waits until interrupted. Everything it
# started is stopped when it exits.
set -euo pipefail

dir="$(mktemp -d "${TMPDIR:-/tmp}/tessarine-desktop-XXXXXX")"
server_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

# The same server configuration the X11 tests use.
cp "$(dirname "$0")/../Tests/X11/xorg-dummy.conf" "$dir/xorg.conf"

# Xorg picks a free display number and writes it on descriptor 9.
exec 9>"$dir/display"
Xorg -displayfd 9 -config "$dir/xorg.conf" -noreset -nolisten tcp \
    -logfile "$dir/xorg.log" >"$dir/xorg.out" 2>&1 &
server_pid=$!
exec 9>&-
for _ in $(seq 1 150); do
    [ -s "$dir/display" ] && break
    sleep 0.1
done
if [ ! -s "$dir/display" ]; then
    echo "Xorg did not start; see $dir/xorg.log" >&2
    exit 1
fi
export DISPLAY=":$(tr -d '\n ' < "$dir/display")"

openbox --sm-disable >"$dir/openbox.out" 2>&1 &
wm_pid=$!
for _ in $(seq 1 150); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

echo "Test desktop on DISPLAY=$DISPLAY" >&2
if [ "$#" -gt 0 ]; then
    "$@"
else
    echo "Press Ctrl-C to stop it." >&2
    while kill -0 "$server_pid" 2>/dev/null; do sleep 1; done
fi
