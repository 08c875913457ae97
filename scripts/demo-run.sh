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
# Ctrl+C reaches every process of the terminal's group, so any of them may have ended, and been
# reaped, before the cleanup sends its own stop; a process that ends on the signal makes its wait
# fail. Neither may end the cleanup (set -e) before the virtual display is gone, nor turn the
# script's status into a failure. A second Ctrl+C while it runs is ignored, so that it finishes.
stop_process() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
cleanup() {
    trap - EXIT
    trap '' INT TERM
    stop_process "$program_pid"
    stop_process "$store_pid"
    stop_process "$wm_pid"
    stop_process "$xvfb_pid"
    return 0
}
trap cleanup EXIT
trap 'echo; echo "Stopped."; cleanup; exit 0' INT TERM

# The stand-in ends when its standard input closes, that is when this script ends.
coproc STORE { exec "$build/tools/store-server/olvane-store-server" --port 0 --data "$demo/store" --exit-on-stdin-eof; }
store_pid=$STORE_PID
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
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
    number=$(cat "$displayfile")
    rm -f "$displayfile"
    [ -n "$number" ] || { echo "Xvfb did not start." >&2; exit 1; }
    export DISPLAY=":$number"
    evilwm -fn fixed >/dev/null 2>&1 &
    wm_pid=$!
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
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME "${plugin_env[@]}" \
        "$build/src/ztplugin/ZTPlugin_artefacts/Release/Standalone/ZTPlugin" "$@" &
else
    "$build/src/app/Olvane" "$@" &
fi
program_pid=$!
wait "$program_pid" || status=$?
program_pid=""
exit $status
