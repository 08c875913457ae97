#!/usr/bin/env bash
# Ctrl+C on the demo: the terminal's SIGINT reaches every process of the demo's process group (the
# script, the store stand-in, the virtual display, its window manager, the program) at once, so the
# script's cleanup finds some of them ended already. The demo must still end with status 0, with
# every process it started gone. Several runs, each interrupted at another moment of the program's
# start, since which process ends first is a race.
#
#   demo-interrupt.sh SOURCE_DIR BUILD_DIR [RUNS]
set -euo pipefail
source_dir=$1 build=$2 runs=${3:-6}

# Job control: each run is a process group of its own, as a terminal makes its foreground job, and
# its SIGINT is not ignored, as it is for a background job of a shell without job control.
set -m

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for run in $(seq "$runs"); do
    out="$work/run-$run.log"
    # No display, so the demo starts its virtual one, and a home of its own for the program's files.
    env -u DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
        bash "$source_dir/scripts/demo-run.sh" "$build" program demo-store >"$out" 2>&1 </dev/null &
    pid=$!

    for _ in $(seq 300); do grep -q "Press Ctrl+C" "$out" && break; sleep 0.05; done
    if ! grep -q "Press Ctrl+C" "$out"; then
        echo "run $run: the demo did not start"; cat "$out"; kill -KILL -- "-$pid" 2>/dev/null || true
        failures=$((failures + 1)); continue
    fi
    # Interrupted between the program's start and a while into it.
    sleep "0.$((run * 15 % 100))"
    kill -INT -- "-$pid"

    status=0
    wait "$pid" || status=$?
    left=""
    for _ in $(seq 50); do left=$(pgrep -g "$pid" || true); [ -z "$left" ] && break; sleep 0.1; done

    if [ "$status" -ne 0 ] || [ -n "$left" ] || ! grep -q "Stopped\." "$out"; then
        echo "run $run: status $status, processes left: ${left:-none}"
        cat "$out"
        [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
        failures=$((failures + 1))
    fi
done

echo "demo interrupted $runs times: $failures failed"
[ "$failures" -eq 0 ]
