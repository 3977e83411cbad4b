#!/bin/sh
# Runs every fuzz target in BUILD_DIR/fuzz side by side, each from its committed seeds in
# fuzz/corpus/<reader>/ plus a working corpus in BUILD_DIR/corpus/<target>/, with the
# tokens of fuzz/<reader>.dict (large declared sizes, chunk and marker names) where there
# is one.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS [MIN_EXECUTIONS]
# A target runs SECONDS; with MIN_EXECUTIONS it goes on in further rounds of SECONDS until it
# has run that many inputs. The processors are shared out between the targets, each target
# running one fuzzer per processor it gets, pinned to it: the loaders spread large images
# over threads, and threads sharing the fuzzer's coverage counters run many times slower
# than one thread. The first finding stops the run: its reproducer is kept in
# BUILD_DIR/findings/ and the command that replays it is printed.
set -eu
build=$1
seconds=$2
min_execs=${3:-0}
mkdir -p "$build/findings"

targets=$(ls fuzz/fuzz_*.cpp | wc -l)
cpus=$(nproc)
per_target=$((cpus / targets))
[ "$per_target" -ge 1 ] || per_target=1

# run_target NAME FIRST_CPU: rounds of per_target fuzzers until the inputs are enough.
run_target() {
    name=$1
    first_cpu=$2
    target="$build/fuzz/$name"
    seeds="fuzz/corpus/${name#fuzz_}"
    dict="fuzz/${name#fuzz_}.dict"
    dict_option=""
    [ ! -f "$dict" ] || dict_option="-dict=$dict"
    work="$build/corpus/$name"
    mkdir -p "$work" "$seeds"
    total=0
    while :; do
        pids=""
        j=0
        while [ "$j" -lt "$per_target" ]; do
            SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
                taskset -c $(((first_cpu + j) % cpus)) "$target" -max_total_time="$seconds" \
                -timeout=25 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
                $dict_option "$work" "$seeds" >"$build/$name.$j.log" 2>&1 &
            pids="$pids $!"
            j=$((j + 1))
        done
        # Told to stop, the round ends its own fuzzers, by their ids, those not yet reaped.
        found=0
        running=$pids
        trap 'kill $running 2>/dev/null; wait; exit 1' TERM
        for pid in $pids; do
            wait "$pid" || found=1
            running=${running# $pid}
        done
        trap - TERM
        j=0
        while [ "$j" -lt "$per_target" ]; do
            log="$build/$name.$j.log"
            if [ "$found" -eq 1 ] && grep -q -E "ERROR|deadly signal|Test unit written" "$log"; then
                tail -n 60 "$log"
                echo "$name: FINDING; replay with: SDL_VIDEODRIVER=dummy $target $build/findings/$name-*"
                return 1
            fi
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
            total=$((total + ${runs:-0}))
            j=$((j + 1))
        done
        [ "$found" -eq 0 ] || return 1
        [ "$total" -ge "$min_execs" ] && break
    done
    cov=$(grep -h -o 'cov: [0-9]*' "$build/$name".*.log | sort -t' ' -k2 -n | tail -n 1)
    echo "$name: $total executions, $cov"
}

pids=""
n=0
for source in fuzz/fuzz_*.cpp; do
    run_target "$(basename "$source" .cpp)" $((n * per_target)) &
    pids="$pids $!"
    n=$((n + 1))
done

# Wait for every target; a finding in one stops the others, which stop their fuzzers. Only
# the targets not yet reaped are signalled, so no id is reused by then.
status=0
waiting=$pids
for pid in $pids; do
    wait "$pid" || if [ "$status" -eq 0 ]; then
        status=1
        # shellcheck disable=SC2086
        kill ${waiting# $pid} 2>/dev/null || true
    fi
    waiting=${waiting# $pid}
done
exit $status
