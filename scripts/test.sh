#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every check CI runs, stage by stage:
# the format check, g++ with warnings as errors, clang++ with warnings as
# errors under AddressSanitizer and UBSan, clang-tidy, the Windows build
# tested under Wine, the web build tested in headless Chromium, and the
# benchmark. Each stage says how long it took; the run ends with a summary.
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
# Prints a stage's summary line: its name, its time, and its tests' result.
record() {
    local name=$1 took=$2 log=$3 tests
    tests=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true)
    summary+=("$(printf '%-12s %4d s  %s' "$name" "$took" "${tests:-}")")
}
failed() {
    echo "=== $1 FAILED"
    printf '%s\n' "${summary[@]}"
    exit "$2"
}

stage() {
    local name=$1
    shift
    echo
    echo "=== $name"
    local start=$SECONDS log status=0
    log=$(mktemp)
    "$@" 2>&1 | tee "$log" || status=$?
    local took=$((SECONDS - start))
    record "$name" "$took" "$log"
    rm -f "$log"
    echo "=== $name: $took s"
    [[ $status -eq 0 ]] || failed "$name" "$status"
}

# A stage that runs beside the others, at the lowest priority, on the time
# their tests leave idle (most of it, as they wait on windows and Wine). Its
# output is shown when it is waited for.
declare -A besidePid besideStart besideLog
beside() {
    local name=$1
    shift
    echo
    echo "=== $name: started beside the others"
    besideLog[$name]=$(mktemp)
    besideStart[$name]=$SECONDS
    # A process group of its own (job control), so that a failing run stops
    # all of it; not a session of its own, which the kernel would schedule
    # as a peer of this one whatever its priority.
    set -m
    nice -n 19 bash -c 'start=$SECONDS; status=0; "$@" || status=$?
                        echo "$((SECONDS - start))" >"$0.took"; exit "$status"' \
        "${besideLog[$name]}" "$@" >"${besideLog[$name]}" 2>&1 </dev/null &
    besidePid[$name]=$!
    set +m
}
stop_beside() {
    local pid
    for pid in "${besidePid[@]}"; do
        kill -- "-$pid" 2>/dev/null || true
        kill -CONT -- "-$pid" 2>/dev/null || true  # a held job takes its signal only then
    done
}
trap stop_beside EXIT
# Sends a signal to the side jobs named that are still running.
signal_beside() {
    local signal=$1 name
    shift
    for name in "$@"; do
        if [[ -n "${besidePid[$name]:-}" ]]; then
            kill "-$signal" -- "-${besidePid[$name]}" 2>/dev/null || true
        fi
    done
}
# Holds side jobs while a stage runs that times what it sees (a picture
# within 1 s of the window), and lets them go on after it.
hold() { signal_beside STOP "$@"; }
release() { signal_beside CONT "$@"; }
finish() {
    local name=$1 status=0
    # Now it is waited for: the priority of the stages.
    renice -n 0 -g "${besidePid[$name]}" >/dev/null 2>&1 || true
    wait "${besidePid[$name]}" || status=$?
    unset "besidePid[$name]"
    local took waited=$((SECONDS - besideStart[$name]))
    took=$(cat "${besideLog[$name]}.took" 2>/dev/null || echo "$waited")
    echo
    echo "=== $name (beside the others)"
    cat "${besideLog[$name]}"
    record "$name" "$took" "${besideLog[$name]}"
    rm -f "${besideLog[$name]}" "${besideLog[$name]}.took"
    echo "=== $name: $took s, beside the others (waited for after $waited s)"
    [[ $status -eq 0 ]] || failed "$name" "$status"
}

stage install bash scripts/install-deps.sh --tests
# Cross-building the libraries for Windows and for the web, when they are
# not in the cache yet: mostly one configure check after another.
beside windows-libs bash scripts/windows.sh --deps
beside web-libs bash scripts/web.sh --deps
stage format bash scripts/check-style.sh --format
# clang++ with warnings as errors, under the sanitizers. clang-tidy needs
# only the build's compile database.
stage clang++ bash -c 'cmake --preset clang && cmake --build --preset clang'
beside tidy bash scripts/check-style.sh build/clang
# g++ with warnings as errors: the unit, style and package tests.
stage g++ cmake --workflow --preset ci
# The unit tests, the end-to-end suite on X11 and Wayland, and the soak,
# under AddressSanitizer, UBSan and LeakSanitizer. The libraries' builds
# wait meanwhile: their compilers would slow the timed pictures down. The
# slowest pictures the checks accept, which must show within 1 s, come
# first, with every side job held.
hold windows-libs web-libs tidy
stage slowest ctest --preset clang -R SlowestAccepted
release tidy
stage clang-tests ctest --preset clang -E SlowestAccepted
release windows-libs web-libs
# The Windows build, its zip, and its tests under Wine (label windows); then
# clang-tidy over the files only Windows builds, with that build's database.
finish windows-libs
hold web-libs
stage windows bash -c 'bash scripts/windows.sh --test && bash scripts/check-style.sh windows'
release web-libs
# The web build, its site, and its tests in headless Chromium (label web);
# then clang-tidy over the files only the web build has.
finish web-libs
stage web bash -c 'bash scripts/web.sh --test && bash scripts/check-style.sh web'
# The benchmark builds and runs briefly, so that it keeps working.
stage bench bash -c 'cmake --workflow --preset bench && build/bench/bench/frame-bench --benchmark_min_time=0.01 && bash scripts/fps.sh 1'
finish tidy

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
