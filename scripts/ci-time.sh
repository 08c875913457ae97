#!/usr/bin/env bash
# Repeats the CI measurement: clones what this checkout has committed into a fresh temporary folder
# and runs .ci/run there pinned to two cores with the compiler cache off, as on a new two-core
# machine. Prints the build and test times apart, the slowest build steps and the slowest ctest
# entries.
# The clone is removed afterwards; the log and the summary stay in the folder printed at the end.
# As on a musician's or a reviewer's machine, the clone sits in a folder only its owner can enter
# and other LV2 plug-ins are installed (lv2-examples, installed here when missing): the suite must
# pass so too.
#
#   scripts/ci-time.sh              cores 0 and 1, the commit checked out here
#   scripts/ci-time.sh <revision>   an earlier commit, for a before and after
#   CI_TIME_CORES=2,3 scripts/ci-time.sh
set -uo pipefail

revision="${1:-HEAD}"

checkout="$(cd "$(dirname "$0")/.." && pwd)"
cores="${CI_TIME_CORES:-0,1}"
results="$(mktemp -d -t olvane-ci-time.XXXXXX)"
work="$(mktemp -d -t olvane-ci-clone.XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"

lv2_plugins=lv2-examples
if ! dpkg-query -W -f='${Status}' "$lv2_plugins" 2>/dev/null | grep -q "install ok installed"; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "$lv2_plugins" || exit 1
fi

git clone -q "$checkout" "$work/olvane" || exit 1
git -C "$work/olvane" checkout -q "$(git -C "$checkout" rev-parse "$revision")" || exit 1
echo "Measuring $(git -C "$work/olvane" log -1 --format='%h %s') on cores $cores, compiler cache off"

# Every line of output gets the second it arrived, so the phases can be told apart afterwards.
start=$(date +%s)
(cd "$work/olvane" && CCACHE_DISABLE=1 taskset -c "$cores" bash .ci/run) 2>&1 |
    while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done > "$results/ci.log"
rc=${PIPESTATUS[0]}
end=$(date +%s)

first_at() { grep -m1 -- "$1" "$results/ci.log" | cut -d' ' -f1; }
configured=$(first_at 'Build files have been written')
tests_start=$(grep -n 'Test project' "$results/ci.log" | head -1 | cut -d: -f2 | cut -d' ' -f1)
gui_start=$(grep -n 'Test project' "$results/ci.log" | sed -n 2p | cut -d: -f2 | cut -d' ' -f1)
test_times=$(grep -o 'Total Test time (real) = *[0-9.]* sec' "$results/ci.log" | grep -o '[0-9.]*' | tr '\n' ' ')

{
    echo "exit status of .ci/run: $rc"
    echo "whole run:              $((end - start)) s"
    echo "install check+configure: $(( ${configured:-$start} - start )) s"
    echo "build:                  $(( ${tests_start:-$end} - ${configured:-$start} )) s"
    echo "tests without a window: $(( ${gui_start:-$end} - ${tests_start:-$end} )) s (ctest: ${test_times%% *} s)"
    echo "window tests:           $(( end - ${gui_start:-$end} )) s"
    grep -E '[0-9]+% tests passed|Window test retried' "$results/ci.log" | cut -d' ' -f2-

    build="$work/olvane/build/test"
    if [ -f "$build/.ninja_log" ]; then
        echo
        echo "slowest 15 build steps (s, with two cores shared by up to four jobs):"
        awk 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$build/.ninja_log" | sort -rn | head -15
        cp "$build/.ninja_log" "$results/ninja_log"
    fi
    cost="$build/Testing/Temporary/CTestCostData.txt"
    if [ -f "$cost" ]; then
        echo
        echo "slowest 20 ctest entries (s; the tests of one suite without a window share an entry):"
        awk '/^---/ { exit } NF == 3 { printf "%8.2f  %s\n", $3, $1 }' "$cost" | sort -rn | head -20
        cp "$cost" "$results/"
    fi
} | tee "$results/summary.txt"

echo
echo "log and summary: $results"
exit "$rc"
