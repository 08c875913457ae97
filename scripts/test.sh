#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs the whole suite under a virtual display. The exit status is the suite's.
#
#   scripts/test.sh             the sanitizer build, build/test
#   scripts/test.sh --release   the optimised build, build/release (scripts/test-release.sh)
#   JOBS=3 scripts/test.sh      builds and runs the tests without a window three at a time
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

if [ "${1:-}" = "--release" ]; then
    # The options scripts/demo.sh --plugin gives this folder too, so neither undoes the other's.
    build=build/release
    options=(-DCMAKE_BUILD_TYPE=Release -DOLVANE_BUILD_TESTS=ON -DOLVANE_BUILD_BENCH=OFF)
else
    build=build/test
    options=(-DCMAKE_BUILD_TYPE=Debug -DOLVANE_SANITIZE=ON)
fi

cmake -S . -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" ${JOBS:+-j "$JOBS"}

# intercept_tls_get_addr=0: this toolchain's leak checker guesses the bounds of a library's dynamic
# TLS block from the 16 bytes before it, a layout glibc gave up long ago. When the block (allocated
# by the sanitizer's own malloc) starts 16 bytes into a page, it reads that chunk's header as bounds
# and its stop-the-world scan at exit faults ("Tracer caught signal 11"), now and then, in a host
# that has loaded a plug-in. With today's glibc the guess never yields a block to scan otherwise, so
# turning the interception off loses nothing.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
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
DISPLAY=":${display_numbers[0]}" ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$((2 * cores))}" -LE gui || rc=1
gui_log="$build/gui-tests.log"
ctest --test-dir "$build" --output-on-failure -L gui -j "$display_count" --resource-spec-file "$resources" \
    --repeat until-pass:5 | tee "$gui_log" || rc=1

# ctest reports every failed try, but among the other tests' lines: name each test that needed
# more than one, so that a window test that fails now and then is seen before it fails for good.
sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) \.*\*\*\*.*$/\1/p' "$gui_log" | sort | uniq -c |
    while read -r count name; do
        echo "Window test retried: $name failed $count of its tries"
    done
exit $rc
