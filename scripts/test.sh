#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every check CI runs, as stages in
# order (the table at the end): the format check, clang++ with warnings as
# errors under AddressSanitizer and UBSan, clang-tidy, g++ with warnings as
# errors, the Windows build tested under Wine, the web build tested in
# headless Chromium, the fuzzers briefly, the benchmark, the zip and the
# site built again elsewhere (the same bytes), and a look for anything the
# tests left behind. Each stage says how long it took; the run ends with a
# summary.
set -euo pipefail
cd "$(dirname "$0")/.."

# A few tests need root: they hold the program's file accesses with
# fanotify. Run by a user, the whole run goes through sudo, with the
# libraries cached where the user's own scripts cache them, in a folder
# made as the user.
if [[ $(id -u) -ne 0 ]]; then
    source scripts/lib/apt.sh
    if may_use_sudo; then
        EVENT_LOOP_CACHE="${EVENT_LOOP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/event-loop}"
        mkdir -p "$EVENT_LOOP_CACHE"
        export EVENT_LOOP_CACHE
        echo "test.sh: some tests need root; running them through sudo"
        exec sudo --preserve-env=EVENT_LOOP_CACHE bash scripts/test.sh "$@"
    fi
    need_root_message "the whole run (a few tests hold the program's file accesses with fanotify)"
    echo "$0: the tests but those few run without root as docs/testing.md says, under" \
         "\"Without root\"" >&2
    exit 1
fi

# Run through sudo, the builds are root's while the tests run (Wine makes
# no prefix in a folder of another user's). At the end, everything the run
# wrote in the checkout and in the library cache is given back to the user
# whose checkout this is, so that their own commands can use it.
giveBack() {
    if [[ -n "${SUDO_UID:-}" && -n "${SUDO_GID:-}" && $SUDO_UID -ne 0 ]]; then
        local folder
        for folder in . ${EVENT_LOOP_CACHE:+"$EVENT_LOOP_CACHE"}; do
            [[ -d "$folder" ]] || continue
            find "$folder" -xdev ! -user "$SUDO_UID" -exec chown -h "$SUDO_UID:$SUDO_GID" {} +
        done
    fi
}
if [[ -n "${SUDO_UID:-}" && -d build ]]; then
    chown -R 0:0 build
fi

# Tests run side by side on every core; each e2e test claims two.
CTEST_PARALLEL_LEVEL=$(nproc)
export CTEST_PARALLEL_LEVEL

summary=()
# A stage's summary line: its name, its time, and its tests' result.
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
    # Beside the run's TMPDIR, not in it: the last stage looks in there.
    log=$(mktemp "${outerTmp:-${TMPDIR:-/tmp}}/event-loop-stage.XXXXXX")
    "$@" 2>&1 | tee "$log" || status=$?
    local took=$((SECONDS - start))
    record "$name" "$took" "$log"
    rm -f "$log"
    echo "=== $name: $took s"
    [[ $status -eq 0 ]] || failed "$name" "$status"
}

# clang-tidy only reads, and needs only the clang build's compile database:
# it runs beside the stages after that build, at the lowest priority, on
# the time their tests leave idle (most of it: they wait on windows, Wine
# and a browser). Nothing else runs beside, and nothing is ever paused.
tidyLog=$(mktemp)
tidyStatus=$(mktemp)
tidyPid=""
onTmpfs=""
stopTidy() {
    if [[ -n "$tidyPid" ]]; then
        kill -- "-$tidyPid" 2>/dev/null || true
    fi
    rm -rf "$tidyLog" "$tidyStatus" ${onTmpfs:+"$onTmpfs"} ${runTmp:+"$runTmp"}
    giveBack
}
trap stopTidy EXIT
startTidy() {
    echo
    echo "=== tidy: started beside the stages"
    tidyStart=$SECONDS
    # A process group of its own (job control), so that a failing run stops
    # all of it; not a session of its own, which the kernel would schedule
    # as a peer of this one whatever its priority.
    # It writes its own status: bash's wait may have lost a job that ended
    # long before it is asked for (seen once: "pid ... is not a child of
    # this shell").
    set -m
    (
        status=0
        nice -n 19 bash scripts/check-style.sh build/clang || status=$?
        echo "$status" >"$tidyStatus"
    ) >"$tidyLog" 2>&1 </dev/null &
    tidyPid=$!
    set +m
}
finishTidy() {
    local status
    # The stages are done and tidy is all that is left: it goes on at the
    # run's own priority, so that a busy machine cannot starve it.
    renice -n 0 -g "$tidyPid" >/dev/null 2>&1 || true
    # Either it ends now, or bash has long seen it end: its status is written.
    wait "$tidyPid" 2>/dev/null || true
    tidyPid=""
    status=$(cat "$tidyStatus")
    if [[ -z "$status" ]]; then
        echo "test.sh: clang-tidy ended before it said how it went" >>"$tidyLog"
        status=1
    fi
    echo
    echo "=== tidy (beside the stages)"
    cat "$tidyLog"
    record tidy "$((SECONDS - tidyStart))" "$tidyLog"
    echo "=== tidy: done $((SECONDS - tidyStart)) s after it started"
    [[ $status -eq 0 ]] || failed tidy "$status"
}

# What the tests make for a while goes in a folder of the run's own
# (TMPDIR), which must be empty again at the end: a run leaves nothing
# behind (the last stage says what it found).
# (Open to all, as /tmp is: the Wayland tests' compositor runs as another
# user, and reaches its folder in it.)
outerTmp=${TMPDIR:-/tmp}
runTmp=$(mktemp -d "$outerTmp/event-loop-run.XXXXXX")
chmod 0755 "$runTmp"
export TMPDIR=$runTmp
leftIn() {
    local found
    found=$(find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
    if [[ -n "$found" ]]; then
        echo "test.sh: the tests left these behind in $1:"
        echo "$found"
        return 1
    fi
    echo "test.sh: the tests left nothing behind in $1"
}

# The stages, in order. The heaviest pictures show within 2 s of the window
# (the decoder's deadline is 1 s): they are timed first, before anything
# runs beside them, though they keep their time on a busy machine too.
# The Windows and web stages build their libraries first when they are not
# in the cache yet.
stage install bash scripts/install-deps.sh --tests
stage format bash scripts/check-style.sh --format
stage clang++ bash -c 'cmake --preset clang && cmake --build --preset clang'
stage heavy ctest --preset clang -R HeavyPicture
startTidy
# The unit tests, the end-to-end suite on X11 and Wayland, and the soak,
# under AddressSanitizer, UBSan and LeakSanitizer.
stage clang-tests ctest --preset clang -E HeavyPicture
# g++ with warnings as errors: the unit, style and package tests.
stage g++ cmake --workflow --preset ci
# The Windows build, its zip, and its tests under Wine (label windows); then
# clang-tidy over the files only Windows builds, with that build's database.
# Its tests run with their temporary folder (TMPDIR) on a tmpfs, as many
# systems mount /tmp, on another filesystem than the checkout: nothing the
# harness copies may count on one filesystem.
onTmpfs=$(mktemp -d /dev/shm/event-loop-tmp.XXXXXX)
if [[ $(stat -f -c %T "$onTmpfs") != tmpfs || $(stat -c %d "$onTmpfs") == $(stat -c %d .) ]]; then
    echo "test.sh: /dev/shm is not a tmpfs apart from the checkout; the Windows tests need one" >&2
    exit 1
fi
stage windows env TMPDIR="$onTmpfs" \
    bash -c 'bash scripts/windows.sh --test && bash scripts/check-style.sh windows'
stage windows-left leftIn "$onTmpfs"
rm -rf "$onTmpfs"
onTmpfs=""
# The web build, its site, and its tests in headless Chromium (label web);
# then clang-tidy over the files only the web build has.
stage web bash -c 'bash scripts/web.sh --test && bash scripts/check-style.sh web'
# The fuzzers, briefly (bash scripts/fuzz.sh runs them for as long as it is
# told), then clang-tidy over their files.
stage fuzz bash -c 'bash scripts/fuzz.sh 15 && bash scripts/check-style.sh fuzz'
# The benchmark builds and runs briefly, so that it keeps working.
stage bench bash -c 'cmake --workflow --preset bench && build/bench/bench/frame-bench --benchmark_min_time=0.01 && bash scripts/fps.sh 1'
# The Windows zip and the web site built twice, in two other folders, with
# other time zones, locales and umasks, are the same bytes (the Debian
# package is built twice by its own test, in the g++ stage).
stage reproducible bash tests/package/reproducible.sh .
finishTidy
stage leftovers leftIn "$runTmp"

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
