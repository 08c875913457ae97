#!/usr/bin/env bash
# Ctrl+C on the demo: the terminal's SIGINT reaches every process of the demo's process group (the
# script and the store stand-in; the display, its window manager and the program run in sessions of
# their own), so the script's cleanup may find the stand-in ended already. The demo must still end
# with status 0, with every process it started gone, and the program must go its own way out with
# its display still there: a program that took the signal as a request to quit finishes its
# clean-up, and none loses its display first. Several runs, each interrupted at another moment of
# the program's start, since which process ends first is a race.
#
#   demo-interrupt.sh SOURCE_DIR BUILD_DIR [RUNS]
set -euo pipefail
source_dir=$1 build=$2 runs=${3:-6}

# Job control: each run is a process group of its own, as a terminal makes its foreground job, and
# its SIGINT is not ignored, as it is for a background job of a shell without job control.
set -m

# The processes that carry a run's mark in their environment.
marked() {
    grep -lzxF "OLVANE_DEMO_INTERRUPT_MARK=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | tr '\n' ' ' | sed 's/ $//' || true
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for run in $(seq "$runs"); do
    out="$work/run-$run.log"
    # No display, so the demo starts its virtual one, and a home of its own for the program's files.
    # Every process the run starts, in whatever session, carries the mark in its environment.
    mark="demo-interrupt-$$-$run"
    env -u DISPLAY OLVANE_DEMO_INTERRUPT_MARK="$mark" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
        bash "$source_dir/scripts/demo-run.sh" "$build" program demo-store >"$out" 2>&1 </dev/null &
    pid=$!

    for _ in $(seq 1200); do grep -q "Press Ctrl+C" "$out" && break; sleep 0.05; done
    if ! grep -q "Press Ctrl+C" "$out"; then
        echo "run $run: the demo did not start"; cat "$out"
        # shellcheck disable=SC2046  # one id per word
        kill -KILL -- "-$pid" $(marked "$mark") 2>/dev/null || true
        failures=$((failures + 1)); continue
    fi
    # Interrupted between the program's start and a while into it.
    sleep "0.$((run * 15 % 100))"
    kill -INT -- "-$pid"

    status=0
    wait "$pid" || status=$?
    # The script has waited for what it started; a grandchild may still be on its way out.
    left=""
    for _ in $(seq 300); do left=$(marked "$mark"); [ -z "$left" ] && break; sleep 0.1; done

    problem=""
    [ "$status" -eq 0 ] || problem="status $status"
    [ -z "$left" ] || problem="processes left: $left"
    grep -q "Stopped\." "$out" || problem="no \"Stopped.\""
    ! grep -q "connection to X server broken" "$out" || problem="the program lost its display"
    if grep -q "asked to quit by a signal" "$out" && ! grep -q "MainComponent::Uninitialize EXIT" "$out"; then
        problem="the program took the signal but did not finish its clean-up"
    fi

    if [ -n "$problem" ]; then
        echo "run $run: $problem"
        # Which process stayed, and where it waits, for the failure's report.
        for lp in $left; do
            ps -o pid,ppid,stat,etime,wchan:30,args -p "$lp" || true
        done
        cat "$out"
        [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
        failures=$((failures + 1))
    fi
done

echo "demo interrupted $runs times: $failures failed"
[ "$failures" -eq 0 ]
