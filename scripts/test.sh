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

# A test with real windows ("gui") runs on a virtual display of its own with a window manager, so
# that several run side by side without taking the keyboard focus from each other: the displays are
# started here and ctest hands them out as a resource (tests/support/virtual-display.sh puts each
# test on the one it got). Whether a real window gets the focus in time still depends on the load of
# the moment, so such a test gets up to five tries (under load the standalone program still now and
# then does not paint in time, or its window lands a pixel off after a resize); every other test
# runs once, under the first display.
# On two cores the window tests already keep both busy: one display per core, three at most.
cores="$(nproc)"
display_count="${OLVANE_TEST_DISPLAYS:-$((cores < 3 ? cores : 3))}"
display_numbers=()
display_pids=()
trap 'kill "${display_pids[@]}" 2>/dev/null' EXIT
for ((i = 0; i < display_count; ++i)); do
    read -r number server manager < <(bash tests/support/virtual-display.sh start)
    display_numbers+=("$number")
    display_pids+=("$server" "$manager")
done
# Absolute: ctest reads it from inside the build folder.
resources="$PWD/$build/display-resources.json"
{
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": ['
    separator=""
    for number in "${display_numbers[@]}"; do
        printf '%s{"id": "%s", "slots": 1}' "$separator" "$number"
        separator=", "
    done
    printf ']}]}\n'
} > "$resources"

# Many tests without a window wait on sockets and child processes, so twice as many run at once as
# there are cores.
rc=0
DISPLAY=":${display_numbers[0]}" ctest --test-dir "$build" --output-on-failure -j "$((2 * cores))" -LE gui || rc=1
ctest --test-dir "$build" --output-on-failure -L gui -j "$display_count" --resource-spec-file "$resources" \
    --repeat until-pass:5 || rc=1
exit $rc
