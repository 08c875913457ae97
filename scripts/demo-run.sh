#!/usr/bin/env bash
# The running half of scripts/demo.sh, on a build folder that holds the program, the store stand-in
# and the demo store: starts the stand-in on a free loopback port, a virtual display when no display
# answers, and the program (or, in plug-in mode, the standalone plug-in); Ctrl+C or the program's
# end stops everything, and Ctrl+C ends the script with status 0.
#
#   scripts/demo-run.sh BUILD program|plugin DATA [program arguments...]
#
# DATA is the name of the store's data folder in BUILD (demo-store, demo-store-self-update).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(cd "$1" && pwd) mode=$2 data=$3
shift 3

store_pid="" xvfb_pid="" wm_pid="" program_pid=""

# The demo machine: a system root of its own (where installs land and the registry lives) and a
# copy of the demo store, both in the build tree, so a run never touches the real home's system root.
demo="$build/demo-run"
export OLVANE_SYSTEM_ROOT="$demo/system-root"
mkdir -p "$OLVANE_SYSTEM_ROOT"
rm -rf "$demo/store"
cp -r "$build/$data" "$demo/store"
echo "Demo system root: $OLVANE_SYSTEM_ROOT"
echo "Demo account: demo@vaskel.audio, password demo-password"

# Runs once, however the script ends. Each process id was saved when the process was started: bash
# forgets a coprocess's variables, and closes its descriptors, as soon as the coprocess ends, which
# Ctrl+C also brings about (a redirection of a closed descriptor would end the script right there).
# The display, its window manager and the program run in sessions of their own, so that Ctrl+C
# reaches only this script and the stand-in: the cleanup stops the program first, with one SIGTERM
# that it takes as a request to quit through its own path, and waits for it before it takes the
# display away. A second Ctrl+C meanwhile sends the process being stopped a second SIGTERM, which
# ends it at once. A process may have ended, and been reaped, before the cleanup sends its stop,
# and one that ends on a signal makes its wait fail: neither may end the cleanup (set -e) before the
# virtual display is gone, nor turn the script's status into a failure.
stop_process() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    # shellcheck disable=SC2064  # the id is the one being stopped now
    trap "kill $1 2>/dev/null || true" INT TERM HUP
    local status
    while :; do
        status=0
        wait "$1" 2>/dev/null || status=$?
        # Above 128 with the process still there: a signal's trap cut the wait short.
        if [ "$status" -le 128 ] || ! kill -0 "$1" 2>/dev/null; then
            break
        fi
    done
    trap '' INT TERM HUP
}
cleanup() {
    trap - EXIT
    trap '' INT TERM HUP
    stop_process "$program_pid"
    stop_process "$store_pid"
    stop_process "$wm_pid"
    stop_process "$xvfb_pid"
    return 0
}
on_interrupt() {
    echo
    echo "Stopped."
    cleanup
    exit 0
}
# A signal that arrives while a process is being started runs its trap as soon as the start is
# done, before the next line saves the process id: the cleanup would not know that process, and it
# would outlive the script. So each start runs with the signals only noted, and a signal noted
# meanwhile is acted on once the id is saved.
interrupted=""
hold_signals() { trap 'interrupted=1' INT TERM HUP; }
release_signals() {
    trap on_interrupt INT TERM HUP
    [ -z "$interrupted" ] || on_interrupt
}
trap cleanup EXIT
trap on_interrupt INT TERM HUP

# The stand-in ends when its standard input closes, that is when this script ends.
hold_signals
coproc STORE { exec "$build/tools/store-server/olvane-store-server" --port 0 --data "$demo/store" --exit-on-stdin-eof; }
store_pid=$STORE_PID
release_signals
read -r line <&"${STORE[0]}"
address=${line#listening on }
export OLVANE_STORE_URL="http://$address"
echo "Store stand-in at $OLVANE_STORE_URL"

display_answers() {
    [ -n "${DISPLAY:-}" ] || return 1
    if command -v xdpyinfo >/dev/null 2>&1; then
        timeout 10 xdpyinfo >/dev/null 2>&1
        return
    fi
    # Without xdpyinfo: a local display answers when its socket is there.
    local number=${DISPLAY#*:}
    number=${number%%.*}
    [ -z "${DISPLAY%%:*}" ] && [ -S "/tmp/.X11-unix/X$number" ]
}

if ! display_answers; then
    echo "No display answers${DISPLAY:+ at $DISPLAY}: starting a virtual one (Xvfb)."
    displayfile=$(mktemp)
    hold_signals
    setsid Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    release_signals
    # Xvfb writes its display's number once it takes clients; on a busy machine that can take a
    # while, so the wait ends when the number is there or Xvfb has ended, not after a set time.
    while [ ! -s "$displayfile" ] && kill -0 "$xvfb_pid" 2>/dev/null; do sleep 0.1; done
    number=$(cat "$displayfile")
    rm -f "$displayfile"
    [ -n "$number" ] || { echo "Xvfb did not start." >&2; exit 1; }
    export DISPLAY=":$number"
    hold_signals
    setsid evilwm -fn fixed >/dev/null 2>&1 &
    wm_pid=$!
    release_signals
    echo "The program runs in the virtual display $DISPLAY. To look at it:"
    echo "  DISPLAY=$DISPLAY xwd -root -out olvane.xwd     (a screenshot; package x11-apps)"
    echo "  x11vnc -display $DISPLAY -localhost             (then a VNC viewer on localhost:5900; package x11vnc)"
    echo "Press Ctrl+C here to stop it."
fi

# In the background, so that Ctrl+C reaches this script's trap at once; the program itself gets
# its own stop from the cleanup.
status=0
if [ "$mode" = plugin ]; then
    # The plug-in keeps its preferences, log and presets below this home, never the real one.
    plugin_home="$demo/plugin-home"
    "$build/tools/plugin-host/olvane-plugin-host" --home "$plugin_home" prefs \
        "$build/tests/framework/host/olvane_test_module.so" "$build/tests/framework/host/test-module.resource"
    echo "Plug-in home: $plugin_home"
    # The test module's demo presets, as a collection of the home's user presets (files the user
    # changed there are kept).
    presets="$plugin_home/.config/VaskelAudio/ZTPlugin/Presets"
    mkdir -p "$presets"
    cp -rn tests/framework/host/module/demo-presets/Demo "$presets/"
    plugin_env=(HOME="$plugin_home" OLVANE_TEST_MODULE_demo=on OLVANE_TEST_MODULE_soundWidgets=on)
    if ! compgen -G "/dev/snd/pcm*" >/dev/null; then
        report="$demo/plugin-home/dummy-audio-report.txt"
        plugin_env+=(OLVANE_DUMMY_AUDIO=realtime OLVANE_DUMMY_AUDIO_REPORT="$report")
        echo "No sound card: the plug-in plays into a dummy device; what reached it is noted in $report"
    fi
    hold_signals
    setsid env -u XDG_CONFIG_HOME -u XDG_DATA_HOME "${plugin_env[@]}" \
        "$build/src/ztplugin/ZTPlugin_artefacts/Release/Standalone/ZTPlugin" "$@" &
else
    hold_signals
    setsid "$build/src/app/Olvane" "$@" &
fi
program_pid=$!
release_signals
wait "$program_pid" || status=$?
program_pid=""
exit $status
