#!/usr/bin/env bash
# Installs what is missing, builds the program and the local store stand-in (release), starts the
# stand-in with the demo store on a free loopback port and runs the program against it. Under a
# desktop session the window opens there; without a display it runs inside a virtual one.
# Demo account: demo@vaskel.audio / demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVANE_BUILD_TESTS=OFF -DOLVANE_BUILD_BENCH=OFF
cmake --build "$build" --target Olvane olvane-store-server olvane_demo_store

# The stand-in ends when its standard input closes, that is when this script ends.
coproc STORE { exec "$build/tools/store-server/olvane-store-server" --port 0 --data "$build/demo-store" --exit-on-stdin-eof; }
read -r line <&"${STORE[0]}"
address=${line#listening on }
export OLVANE_STORE_URL="http://$address"
echo "Store stand-in at $OLVANE_STORE_URL"

program="$build/src/app/Olvane"
status=0
if [ -n "${DISPLAY:-}" ]; then
    "$program" "$@" || status=$?
else
    echo "No display: running inside Xvfb."
    xvfb-run -a -s "-screen 0 1600x1200x24" "$program" "$@" || status=$?
fi

exec {STORE[1]}>&-
wait "$STORE_PID" 2>/dev/null || true
exit $status
