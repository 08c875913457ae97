#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, and runs each for a while on a copy of its seed corpus.
#
#   scripts/fuzz.sh                     every target, 60 s each
#   scripts/fuzz.sh -t 600 -p 2 sound drawable   those two side by side, 10 minutes each
#   scripts/fuzz.sh -b                  build only
#
# Options: -t seconds per target (60), -j build jobs (3), -p targets run side by side (1),
# -b build only, -n run only (the targets as last built), -k keep going after a fault (each input
# in a child process; every faulty input is kept, for a reader with a known fault not mended yet). Each input may take 2 s and 512 MB and be 64 KB long (256 KB for drawings); a crash, a hang or running out of memory ends
# that target's run with its input saved in build/fuzz/findings/<target>/. Once the reader is mended,
# keep that input in fuzz/findings/<target>/: each run starts from it as from the seeds, and the
# suite replays both (ctest -L fuzz). The corpus a run grows stays in build/fuzz/corpus/<target>/
# for the next run; fuzz/corpus/ holds the seeds only.
# At the end each target's line says its executions per second, libFuzzer's coverage figure
# ("cov:") and the input of any fault. The exit status is 1 when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=3
parallel=1
build_only=0
run_only=0
keep_going=()
while getopts "t:j:p:bnk" option; do
    case "$option" in
        t) seconds="$OPTARG" ;;
        j) jobs="$OPTARG" ;;
        p) parallel="$OPTARG" ;;
        b) build_only=1 ;;
        n) run_only=1 ;;
        k) keep_going=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1) ;;
        *) sed -n '2,17p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

# clang and its runtime libraries (libFuzzer among them) come from Debian, like the rest; CI's
# list does not need them.
bash scripts/install-deps.sh clang libclang-rt-dev

build=build/fuzz
# Optimised a little: the sanitizers' checks stay, and each input runs several times faster than
# at -O0. The tests are configured for the test module that the plug-in's targets load; only what
# the fuzz targets need is built.
if [ "$run_only" -eq 0 ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 \
        -DOLVANE_SANITIZE=ON -DOLVANE_FUZZ=ON -DOLVANE_BUILD_TESTS=ON -DOLVANE_BUILD_BENCH=OFF >/dev/null
fi

all_targets=$(sed -n 's/^olvane_add_fuzz_target(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || read -r -a targets <<< "$(echo $all_targets)"

build_targets=()
for t in "${targets[@]}"; do
    grep -qx "$t" <<< "$all_targets" || { echo "No fuzz target '$t'; there are: $(echo $all_targets)"; exit 2; }
    build_targets+=("fuzz_$t")
done
[ "$run_only" -eq 1 ] || nice cmake --build "$build" -j "$jobs" --target "${build_targets[@]}"
[ "$build_only" -eq 0 ] || exit 0

# One known fault of JUCE's own, with its inputs in fuzz/known-juce/, is not reported (see there).
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:suppressions=$PWD/fuzz/known-juce/asan.supp:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

run_one() {
    local target=$1
    local corpus="$build/corpus/$target" findings="$build/findings/$target" log="$build/logs/$target.log"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    local kept
    for kept in corpus findings; do
        [ -d "fuzz/$kept/$target" ] && cp -n fuzz/"$kept"/"$target"/* "$corpus"/ 2>/dev/null || true
    done

    local dictionary=()
    [ -f "fuzz/dictionaries/$target.dict" ] && dictionary=(-dict="fuzz/dictionaries/$target.dict")

    # Drawings that cost by their size (a long path used hundreds of times) need room to grow.
    local max_len=65536
    [ "$target" != drawable ] || max_len=262144

    # A drawing is read, written again and drawn: each input allocates and frees megabytes, which
    # the address sanitizer holds back (256 MB by default) to catch a use after the free. Held
    # back in full, that alone brought the process past the 512 MB an input may take after some
    # minutes, with 50 MB in use; a quarter of it keeps the limit about the drawings.
    local sanitizer_options=$ASAN_OPTIONS
    [ "$target" != drawable ] || sanitizer_options="quarantine_size_mb=64:$ASAN_OPTIONS"

    local status=0
    ASAN_OPTIONS=$sanitizer_options nice "$build/fuzz/fuzz_$target" "$corpus" "${dictionary[@]}" "${keep_going[@]}" \
        -max_total_time="$seconds" -timeout=2 -rss_limit_mb=512 -malloc_limit_mb=512 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?

    # The last status line libFuzzer printed holds the coverage; the final stats the speed.
    local cov execs fault
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
    execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    # Fork mode (-k) prints neither the final stats nor the colon after exec/s.
    [ -n "$execs" ] || execs=$(grep -oE 'exec/s:? [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || true)
    fault=$(sed -n 's/.*Test unit written to \(.*\)/\1/p' "$log" | tail -1)
    [ ${#keep_going[@]} -eq 0 ] || fault=$(ls "$findings" | wc -l | sed 's/$/ inputs kept/;/^0 /d')
    if [ "$status" -ne 0 ] || [ -n "$fault" ]; then
        printf '%-20s FAULT  %s execs/s  %s  input: %s  (log %s)\n' "$target" "${execs:-?}" "${cov:-cov: ?}" "${fault:-?}" "$log"
        return 1
    fi
    printf '%-20s ok     %s execs/s  %s  %ss\n' "$target" "${execs:-?}" "${cov:-cov: ?}" "$seconds"
}

failed=0
running=0
for t in "${targets[@]}"; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
