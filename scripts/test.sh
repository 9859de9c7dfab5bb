#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every check CI runs, stage by stage:
# the format check, g++ with warnings as errors, clang++ with warnings as
# errors under AddressSanitizer and UBSan, clang-tidy, the Windows build
# tested under Wine, and the benchmark.
# Each stage says how long it took; the run ends with the tests' summary.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests need root: the Wayland ones run sway as the user "nobody", and
# the race tests hold the program's file accesses with fanotify.
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null; then
        echo "test.sh: the tests need root; running them through sudo"
        exec sudo --preserve-env=EVENT_LOOP_CACHE bash scripts/test.sh "$@"
    fi
    echo "test.sh: the tests need root: run this as root, or install sudo and add yourself" \
         "to the sudo group (as root: apt-get install sudo && adduser $(id -un) sudo)" >&2
    exit 1
fi

# Tests run side by side on every core; each e2e test claims two.
CTEST_PARALLEL_LEVEL=$(nproc)
export CTEST_PARALLEL_LEVEL

summary=()
stage() {
    local name=$1
    shift
    echo
    echo "=== $name"
    local start=$SECONDS log
    log=$(mktemp)
    local status=0
    "$@" 2>&1 | tee "$log" || status=$?
    local took=$((SECONDS - start))
    local tests
    tests=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true)
    rm -f "$log"
    summary+=("$(printf '%-8s %4d s  %s' "$name" "$took" "${tests:-}")")
    echo "=== $name: $took s"
    if [[ $status -ne 0 ]]; then
        echo "=== $name FAILED"
        printf '%s\n' "${summary[@]}"
        exit "$status"
    fi
}

stage install bash scripts/install-deps.sh --tests
stage format bash scripts/check-style.sh --format
stage g++ cmake --workflow --preset ci
stage clang++ cmake --workflow --preset clang
stage tidy bash scripts/check-style.sh build/clang
# The Windows build, its zip, and its tests under Wine (label windows).
stage windows bash scripts/windows.sh --test
# The benchmark builds and runs briefly, so that it keeps working.
stage bench bash -c 'cmake --workflow --preset bench && build/bench/bench/frame-bench --benchmark_min_time=0.01 && bash scripts/fps.sh 1'

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
