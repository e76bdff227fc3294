#!/usr/bin/env bash
# Shows Tessarine restoring windows after a display change, on the desktop of
# $DISPLAY (meant for the private desktop of scripts/test-desktop.sh):
# `scripts/demo.sh TESSARINE_BINARY WORK_FOLDER`. It opens three xterm
# windows, starts Tessarine with its data, config, state and runtime folders
# inside WORK_FOLDER, attaches a second monitor, moves a window onto it, lets
# capture save it, detaches the monitor and attaches it again, then prints
# the log lines of what happened and the path of a screenshot of the desktop.
# Everything it started is stopped when it exits; WORK_FOLDER is kept.
set -euo pipefail

binary="$1"
work="$2"
: "${DISPLAY:?demo.sh needs a display}"

export XDG_CONFIG_HOME="$work/config"
export XDG_STATE_HOME="$work/state"
export XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
log="$XDG_STATE_HOME/tessarine/log.jsonl"

pids=()
cleanup() {
    # Tessarine first, so that it sees its windows go as a user would.
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

say() { printf '\n== %s\n' "$*" >&2; }

# Polls a condition (a command) every 0.1 s for at most $1 seconds.
wait_for() {
    local seconds="$1"
    shift
    local tries=$((seconds * 10))
    while [ "$tries" -gt 0 ]; do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
        tries=$((tries - 1))
    done
    echo "demo.sh: timed out waiting for: $*" >&2
    return 1
}

log_count() {
    local count
    count="$(grep -c -- "$1" "$log" 2>/dev/null)" || true
    echo "${count:-0}"
}
# True once the log holds more than $2 lines with $1.
log_grew() { [ "$(log_count "$1")" -gt "$2" ]; }
window_of() { wmctrl -lx | awk -v class="$1" '$3 ~ "^[^.]*\\." class "$" { print $1; exit }'; }
has_window() { [ -n "$(window_of "$1")" ]; }
# The top-left corner of a window's outer frame (title bar and border
# included), "x,y", as Tessarine records it.
position_of() {
    local extents
    extents="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p')"
    xwininfo -id "$1" | awk -v extents="$extents" '
        /Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 }
        END { split(extents, e, ", *"); print x - e[1] "," y - e[3] }'
}

# The second monitor: output DUMMY1 of the dummy driver, right of the first.
monitor_mode="tess1280x1024"
attach_monitor() {
    xrandr --newmode "$monitor_mode" 91.93 1280 1328 1360 1440 1024 1027 1032 1064 2>/dev/null || true
    xrandr --addmode DUMMY1 "$monitor_mode" 2>/dev/null || true
    xrandr --output DUMMY1 --mode "$monitor_mode" --right-of DUMMY0
}
detach_monitor() { xrandr --output DUMMY1 --off; }

say "Opening three xterm windows"
for name in DemoEditor DemoShell DemoNotes; do
    xterm -class "$name" -title "$name" -geometry 80x24 -e sleep 3600 &
    pids+=($!)
    wait_for 20 has_window "$name"
done
wmctrl -i -r "$(window_of DemoEditor)" -e 0,60,60,-1,-1
wmctrl -i -r "$(window_of DemoShell)" -e 0,620,160,-1,-1
wmctrl -i -r "$(window_of DemoNotes)" -e 0,300,520,-1,-1

say "Starting Tessarine (its files are under $work)"
"$binary" >"$work/tessarine.out" 2>&1 &
tessarine_pid=$!
pids=("$tessarine_pid" "${pids[@]}")
wait_for 30 log_grew "Snapshot saved" 0

applied=$(log_count "Applied profile")
say "Attaching a second monitor"
attach_monitor
wait_for 30 log_grew "Applied profile" "$applied"
wait_for 30 log_grew "Snapshot saved" 1
# Capture observes moves once its snapshot is taken and its observers are set.
sleep 0.5

editor="$(window_of DemoEditor)"
before="$(position_of "$editor")"
second_x="$(xrandr --listmonitors | awk '$2 ~ /DUMMY1/ { split($3, part, "+"); print part[2] }')"
say "Moving DemoEditor from $before onto the second monitor"
captured=$(log_count "Captured DemoEditor")
wmctrl -i -r "$editor" -e "0,$((second_x + 150)),140,-1,-1"
wait_for 30 log_grew "Captured DemoEditor" "$captured"
saved="$(position_of "$editor")"

applied=$(log_count "Applied profile")
say "Detaching the second monitor"
detach_monitor
wait_for 30 log_grew "Applied profile" "$applied"
echo "DemoEditor is now at $(position_of "$editor") (saved there under one monitor: $before)" >&2

applied=$(log_count "Applied profile")
say "Attaching the second monitor again"
attach_monitor
wait_for 30 log_grew "Applied profile" "$applied"
after="$(position_of "$editor")"
echo "DemoEditor is now at $after (saved there under two monitors: $saved)" >&2

screenshot="$work/screenshot.png"
import -window root "$screenshot"

say "What Tessarine logged ($log)"
python3 - "$log" <<'PY'
import datetime, json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    try:
        entry = json.loads(line)
    except ValueError:
        continue
    when = datetime.datetime.fromtimestamp(entry.get("time", 0)).strftime("%H:%M:%S.%f")[:-3]
    print(f"{when} [{entry.get('category', '')}] {entry.get('message', '')}")
PY

say "Screenshot of the desktop: $screenshot"
if [ "$after" = "$saved" ]; then
    echo "The window went back to its saved place on the second monitor." >&2
else
    echo "The window is at $after, not at its saved place $saved." >&2
    exit 1
fi
