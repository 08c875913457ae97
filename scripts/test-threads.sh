#!/usr/bin/env bash
# Builds the suites with ThreadSanitizer in build/tsan and runs the tests labelled "threads": the
# tests in which two threads really overlap. The exit status is theirs. Arguments name the targets
# to build (all by default), e.g. `scripts/test-threads.sh framework_threads_tests`. Among them:
# the plug-in's VST3 and LV2 bundles created, played, saved, restored and released by a host that
# is not JUCE's (ztplugin.foreign.*), skipped when their targets were not built.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOLVANE_SANITIZE=thread -DOLVANE_BUILD_BENCH=OFF
if [ "$#" -gt 0 ]; then
    nice cmake --build "$build" -j "${JOBS:-4}" --target "$@"
else
    nice cmake --build "$build" -j "${JOBS:-4}"
fi

# halt_on_error: the first race fails its test; second_deadlock_stack names both lock orders.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp:${TSAN_OPTIONS:-}"

# Tests that open windows carry "gui" and are not run here, but the others still connect to a
# display when JUCE's desktop starts, as under scripts/test.sh: they get one of their own. Without
# it JUCE opens ":0", which a window test running beside may have started, and its closing would
# end them.
read -r number server manager < <(bash tests/support/virtual-display.sh start)
trap 'kill "$server" "$manager" 2>/dev/null' EXIT
DISPLAY=":$number" ctest --test-dir "$build" --output-on-failure -L threads -LE gui
