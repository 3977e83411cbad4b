#!/bin/sh
# Runs every fuzz target in BUILD_DIR/fuzz side by side, each from its committed seeds in
# fuzz/corpus/<reader>/ plus a working corpus in BUILD_DIR/corpus/<target>/.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS [MIN_EXECUTIONS]
# Each target is pinned to one processor: the loaders spread large images over threads, and
# threads sharing the fuzzer's coverage counters run many times slower than one thread.
# A target runs SECONDS; with MIN_EXECUTIONS it goes on in further rounds of SECONDS until it
# has run that many inputs. The first finding stops the run: its reproducer is kept in
# BUILD_DIR/findings/ and the command that replays it is printed.
set -eu
build=$1
seconds=$2
min_execs=${3:-0}
mkdir -p "$build/findings"

run_target() {
    name=$1
    cpu=$2
    target="$build/fuzz/$name"
    seeds="fuzz/corpus/${name#fuzz_}"
    work="$build/corpus/$name"
    log="$build/$name.log"
    mkdir -p "$work" "$seeds"
    total=0
    while :; do
        if ! SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy taskset -c "$cpu" "$target" \
            -max_total_time="$seconds" -timeout=25 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
            "$work" "$seeds" >"$log" 2>&1; then
            tail -n 60 "$log"
            echo "$name: FINDING; replay with: SDL_VIDEODRIVER=dummy $target $build/findings/$name-*"
            return 1
        fi
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        total=$((total + ${runs:-0}))
        [ "$total" -ge "$min_execs" ] && break
    done
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "$name: $total executions, $cov"
}

pids=""
cpus=$(nproc)
n=0
for source in fuzz/fuzz_*.cpp; do
    run_target "$(basename "$source" .cpp)" $((n % cpus)) &
    pids="$pids $!"
    n=$((n + 1))
done

# Wait for every target; a finding in one stops the others.
status=0
for pid in $pids; do
    if ! wait "$pid"; then
        status=1
        # shellcheck disable=SC2086
        kill $pids 2>/dev/null || true
    fi
done
exit $status
