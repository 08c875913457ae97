#!/usr/bin/env bash
# Installs what is missing, builds the program and the local store stand-in (release), starts the
# stand-in with the demo store on a free loopback port and runs the program against it. When the
# display in $DISPLAY answers, the window opens there; otherwise the program runs inside a virtual
# display, and this script says how to look at it. Ctrl+C stops everything.
# Demo account: demo@vaskel.audio / demo-password.
# With --self-update first, the store offers a newer build of the program's own installer.
# With --plugin first, the framework's standalone plug-in starts instead, with the test module (its
# demo sound: a gain knob and a sine voice for MIDI notes; a "Play" button that plays a short
# sound; a view of a short sound the module makes itself) named in the preferences of a home of
# the demo's own. On a machine without a sound card
# it plays into the framework's dummy audio device, which notes in the plug-in home when sound
# reached it. Signed out, the plug-in's login window opens at its start (and later from Settings,
# Account, "Update Login Info"); signed in with the demo account, the store's unread notification
# opens over the window.
# Any other arguments go to the program.
# What runs after the build is scripts/demo-run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

data=demo-store
mode=program
if [ "${1:-}" = "--self-update" ]; then
    data=demo-store-self-update
    shift
elif [ "${1:-}" = "--plugin" ]; then
    mode=plugin
    shift
fi

bash scripts/install-deps.sh

build=build/release
if [ "$mode" = plugin ]; then
    # The test module is built with the tests.
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVANE_BUILD_TESTS=ON -DOLVANE_BUILD_BENCH=OFF
    cmake --build "$build" --target ZTPlugin_Standalone olvane-plugin-host olvane_test_module \
        olvane_test_module_resource olvane-store-server olvane_demo_store
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVANE_BUILD_TESTS=OFF -DOLVANE_BUILD_BENCH=OFF
    cmake --build "$build" --target Olvane olvane-store-server olvane_demo_store olvane_demo_store_self_update
fi

exec bash scripts/demo-run.sh "$build" "$mode" "$data" "$@"
