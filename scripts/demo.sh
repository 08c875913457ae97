#!/usr/bin/env bash
# Installs what is missing, builds the program (release) and starts it. Under a desktop session
# the window opens on it; without a display it runs inside a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVANE_BUILD_TESTS=OFF -DOLVANE_BUILD_BENCH=OFF
cmake --build "$build" --target Olvane

program="$build/src/app/Olvane"
if [ -n "${DISPLAY:-}" ]; then
    exec "$program" "$@"
else
    echo "No display: running inside Xvfb."
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$program" "$@"
fi
