#!/usr/bin/env bash
# Shows Tessarine restoring windows after a display change, on the desktop of
# $DISPLAY (meant for the private desktop of scripts/test-desktop.sh):
# `scripts/demo.sh TESSARINE_BINARY WORK_FOLDER`. It opens three xterm
# windows, two of them plain xterm processes (one program, class XTerm),
# starts Tessarine with its data, config, state and runtime folders inside
# WORK_FOLDER, attaches a second monitor, moves both windows of that program
# onto it, lets capture save each, detaches the monitor and attaches it again,
# then prints the log lines of what happened and the path of a screenshot of
# the desktop.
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
# The window with this exact title (wmctrl -l: id, desktop, host, title).
window_of() { wmctrl -l | awk -v title="$1" '{ id = $1; $1 = $2 = $3 = ""; sub(/^ +/, "") } $0 == title { print id; exit }'; }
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

say "Opening three xterm windows, two of them of one program"
# "Editor" and "Shell" are plain xterm processes: both of the class XTerm,
# one application with two windows. "DemoNotes" has a class of its own.
xterm -title Editor -geometry 80x24 -e sleep 3600 &
pids+=($!)
wait_for 20 has_window Editor
xterm -title Shell -geometry 80x24 -e sleep 3600 &
pids+=($!)
wait_for 20 has_window Shell
xterm -class DemoNotes -title DemoNotes -geometry 80x24 -e sleep 3600 &
pids+=($!)
wait_for 20 has_window DemoNotes
wmctrl -i -r "$(window_of Editor)" -e 0,60,60,-1,-1
wmctrl -i -r "$(window_of Shell)" -e 0,620,160,-1,-1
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

editor="$(window_of Editor)"
shell="$(window_of Shell)"
editor_before="$(position_of "$editor")"
shell_before="$(position_of "$shell")"
second_x="$(xrandr --listmonitors | awk '$2 ~ /DUMMY1/ { split($3, part, "+"); print part[2] }')"
say "Moving both xterm windows (Editor from $editor_before, Shell from $shell_before) onto the second monitor"
captured=$(log_count "Captured XTerm")
wmctrl -i -r "$editor" -e "0,$((second_x + 150)),140,-1,-1"
wmctrl -i -r "$shell" -e "0,$((second_x + 500)),420,-1,-1"
# One row each: "Captured XTerm window 0" and "Captured XTerm window 1".
wait_for 30 log_grew "Captured XTerm" "$((captured + 1))"
editor_saved="$(position_of "$editor")"
shell_saved="$(position_of "$shell")"

applied=$(log_count "Applied profile")
say "Detaching the second monitor"
detach_monitor
wait_for 30 log_grew "Applied profile" "$applied"
echo "Editor is now at $(position_of "$editor") (saved there under one monitor: $editor_before)" >&2
echo "Shell is now at $(position_of "$shell") (saved there under one monitor: $shell_before)" >&2

applied=$(log_count "Applied profile")
say "Attaching the second monitor again"
attach_monitor
wait_for 30 log_grew "Applied profile" "$applied"
editor_after="$(position_of "$editor")"
shell_after="$(position_of "$shell")"
echo "Editor is now at $editor_after (saved there under two monitors: $editor_saved)" >&2
echo "Shell is now at $shell_after (saved there under two monitors: $shell_saved)" >&2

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
if [ "$editor_after" = "$editor_saved" ] && [ "$shell_after" = "$shell_saved" ]; then
    echo "Both windows of the program went back to their own saved places on the second monitor." >&2
else
    echo "Editor is at $editor_after (saved $editor_saved), Shell at $shell_after (saved $shell_saved)." >&2
    exit 1
fi
