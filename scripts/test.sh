#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs the whole suite under a virtual display. The exit status is the suite's.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOLVANE_SANITIZE=ON
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# Windows that the tests open need a window manager inside the virtual display. Whether a real
# window gets the focus in time depends on the window manager and the load of the moment, so a
# test with real windows ("gui") gets up to five tries (under load the standalone program still now
# and then does not paint in time, or its window lands a pixel off after a resize); every other test
# runs once.
xvfb-run -a -s "-screen 0 1600x1200x24" \
    bash -c 'evilwm -fn fixed >/dev/null 2>&1 & wm=$!; sleep 0.5;
             ctest --test-dir "'"$build"'" --output-on-failure -j "$(nproc)" -LE gui; rc=$?;
             ctest --test-dir "'"$build"'" --output-on-failure -L gui --repeat until-pass:5 || rc=1;
             kill $wm 2>/dev/null; exit $rc'
