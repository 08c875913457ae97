#!/usr/bin/env bash
# Virtual displays for the tests that open real windows ("gui"): each such test has a display and a
# window manager of its own, so several run side by side without taking the keyboard focus or the
# pointer from each other.
#
#   virtual-display.sh run <command...>
#       Runs the command on the display ctest handed the test (its "displays" resource, when ctest
#       is given a file of display resources, see scripts/test.sh), or else on a new display of its own
#       that is closed when the command ends. Listing a GoogleTest binary's tests opens no window
#       and runs as it is.
#   virtual-display.sh start
#       Starts a display with its window manager and prints "<display number> <server pid> <window
#       manager pid>" once the window manager runs; the caller stops both when done.
set -uo pipefail

# Blocks until the new server accepts clients (it writes its display number to the descriptor given
# by -displayfd only then), then until the window manager has named its check window on the root
# window: a window a test opens earlier would be left unmanaged.
start_display_once() {
    local fifo
    fifo="$(mktemp -u -t olvane-display.XXXXXX)"
    mkfifo "$fifo" || return 1
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    server=$!
    if ! read -r number <"$fifo" || ! [[ "$number" =~ ^[0-9]+$ ]]; then
        rm -f "$fifo"
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
        return 1
    fi
    rm -f "$fifo"

    DISPLAY=":$number" evilwm -fn fixed >/dev/null 2>&1 &
    manager=$!
    until DISPLAY=":$number" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if ! kill -0 "$manager" 2>/dev/null; then
            kill "$server" 2>/dev/null
            return 1
        fi
        sleep 0.02
    done
}

# Now and then the window manager cannot connect to a server that has said it is ready (seen right
# after a server of the same number was stopped): such a start is given up and made again.
start_display() {
    local attempt
    for attempt in 1 2 3 4 5; do
        start_display_once && return 0
    done
    return 1
}

stop_display() {
    kill "$manager" "$server" 2>/dev/null
    wait "$manager" "$server" 2>/dev/null
}

case "${1:-}" in
start)
    start_display || { echo "virtual-display.sh: no display could be started" >&2; exit 1; }
    echo "$number $server $manager"
    ;;
run)
    shift
    if [ "${2:-}" = "--gtest_list_tests" ]; then
        exec "$@"
    fi

    # ctest names the resource a test was given in CTEST_RESOURCE_GROUP_<n>_<NAME> as
    # "id:<display number>,slots:1".
    for ((group = 0; group < ${CTEST_RESOURCE_GROUP_COUNT:-0}; ++group)); do
        name="CTEST_RESOURCE_GROUP_${group}_DISPLAYS"
        if [[ "${!name:-}" =~ ^id:([0-9]+), ]]; then
            DISPLAY=":${BASH_REMATCH[1]}" exec "$@"
        fi
    done

    start_display || { echo "virtual-display.sh: no display could be started" >&2; exit 1; }
    # In the background, so that a time-out's signal closes the display too.
    DISPLAY=":$number" "$@" &
    child=$!
    trap 'kill "$child" 2>/dev/null; stop_display; exit 143' TERM INT HUP
    wait "$child"
    status=$?
    stop_display
    exit "$status"
    ;;
*)
    echo "usage: virtual-display.sh run <command...> | virtual-display.sh start" >&2
    exit 2
    ;;
esac
