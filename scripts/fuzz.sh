#!/usr/bin/env bash
# Fuzzes what reads untrusted bytes, as libjpeg-turbo and SDL are fuzzed:
# the picture's road from the open file (picture-fuzzer) and the sound's
# check with SDL's load of what it lets through (sound-fuzzer), built by
# the fuzz preset with clang's libFuzzer, ASan and UBSan.
#
#   bash scripts/fuzz.sh SECONDS    each fuzzer for that long
#
# Each first replays the inputs kept in tests/fuzz/corpus/ (past findings
# and hard cases made by hand; none may be missing), then starts from them,
# from inputs made by the tests' own makers, and from what it found worth
# keeping in earlier runs (build/fuzz/corpus/). An input that
# takes more than 5 s, asks for more than 300 MB at once, or upsets a
# sanitizer is a finding: it is kept in build/fuzz/findings/, named, and
# the script fails. docs/testing.md says how to make a finding a test.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-}"
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bash scripts/fuzz.sh SECONDS" >&2
    exit 2
fi
source scripts/lib/apt.sh
ensure_packages cmake ninja-build clang libclang-rt-14-dev libsdl2-dev libsdl2-mixer-dev \
    libjpeg-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

build=build/fuzz
findings="$build/findings"
mkdir -p "$findings"
status=0
for target in picture sound; do
    seeds="$build/seeds/$target"
    corpus="$build/corpus/$target"
    kept="tests/fuzz/corpus/$target"
    rm -rf "$seeds"
    mkdir -p "$seeds" "$corpus" "$findings/$target"
    "$build/tests/fuzz/fuzz-seeds" "$target" "$seeds"
    log="$build/$target-fuzzer.log"
    mapfile -t hard < <(find "$kept" -type f | sort)
    if [[ ${#hard[@]} -eq 0 ]]; then
        echo "fuzz.sh: no inputs to replay in $kept" >&2
        exit 1
    fi
    echo "=== $target-fuzzer: replaying the ${#hard[@]} inputs of $kept"
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/tests/fuzz/$target-fuzzer" -timeout=5 -malloc_limit_mb=300 -rss_limit_mb=2048 \
        "${hard[@]}" >"$log" 2>&1; then
        status=1
        echo "$target-fuzzer fails on an input of $kept:" >&2
        grep -E '^Running: |^==[0-9]+==ERROR|SUMMARY|runtime error|sound-fuzzer:' "$log" >&2 ||
            tail -n 20 "$log" >&2
        continue
    fi
    echo "=== $target-fuzzer: $seconds s from $(ls "$seeds" | wc -l) seeds," \
         "${#hard[@]} inputs kept in $kept and $(ls "$corpus" | wc -l) kept here"
    # The program's limits: a few seconds an input (its deadline is 1 s),
    # 300 MB for any one allocation (it decodes within 224 MiB).
    if ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/tests/fuzz/$target-fuzzer" -max_total_time="$seconds" -timeout=5 \
        -malloc_limit_mb=300 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$target/" "$corpus" "$seeds" "$kept" >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$log" || true
    else
        status=1
        echo "$target-fuzzer found something:" >&2
        grep -E '^==[0-9]+==ERROR|SUMMARY|runtime error|ALARM|out-of-memory|Test unit written' \
            "$log" >&2 || tail -n 20 "$log" >&2
    fi
done
found=$(find "$findings" -type f | sort)
if [[ -n "$found" ]]; then
    status=1
    echo "findings (replay one: $build/tests/fuzz/<target>-fuzzer FILE):" >&2
    echo "$found" >&2
fi
exit "$status"
