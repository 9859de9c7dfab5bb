#!/usr/bin/env bash
# scripts/check-style.sh must fail whenever it cannot do its work, also in
# an exported tree without git: a file out of format, a tool missing, no
# files to check. It never waits for standard input.
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
# A pipe that stays open and never gives anything: a check that read its
# standard input would wait on it.
mkfifo "$work/stdin"
sleep 600 >"$work/stdin" &
keeper=$!
trap 'kill "$keeper" 2>/dev/null; rm -rf "$work"' EXIT

# An exported tree: the sources without .git or builds.
tree="$work/tree"
mkdir "$tree"
tar -C "$source" --exclude=./.git --exclude=./build -cf - scripts src tests bench .clang-format .clang-tidy |
    tar -C "$tree" -xf -

# A PATH with every command of the system's but the ones named.
pathWithout() {
    local bin="$work/bin-$1"
    mkdir "$bin"
    for dir in /usr/local/bin /usr/bin /bin; do
        for tool in "$dir"/*; do
            local name=${tool##*/}
            if [[ ! -e "$bin/$name" && ! " $* " =~ " $name " ]]; then
                ln -s "$tool" "$bin/$name"
            fi
        done
    done
    echo "$bin"
}

failures=0
# expect <0|fail> <text the output must hold> <description> -- command...
expect() {
    local want=$1 text=$2 what=$3
    shift 4
    local output status=0
    output=$(timeout 60 "$@" 2>&1 <"$work/stdin") || status=$?
    if [[ $status -eq 124 ]]; then
        echo "FAIL: $what: it waited (for standard input?)"
        failures=$((failures + 1))
    elif [[ $want == 0 && $status -ne 0 ]] || [[ $want == fail && $status -eq 0 ]]; then
        echo "FAIL: $what: exit status $status"
        echo "$output"
        failures=$((failures + 1))
    elif [[ $output != *"$text"* ]]; then
        echo "FAIL: $what: the output does not say \"$text\":"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

check="$tree/scripts/check-style.sh"
expect 0 "files in format" "the exported tree is in format" -- bash "$check" --format

echo 'int  wronglySpaced ;' >>"$tree/src/app/loop.cpp"
expect fail "loop.cpp" "a file out of format fails" -- bash "$check" --format

expect fail "clang-format is not installed" "no clang-format fails" -- \
    env PATH="$(pathWithout clang-format clang-format-14)" bash "$check" --format

mkdir "$tree/build-fake"
printf '[{"directory": "%s", "command": "c++ -c x.cpp", "file": "%s/src/app/main.cpp"}]\n' \
    "$tree" "$tree" >"$tree/build-fake/compile_commands.json"
expect fail "run-clang-tidy is not installed" "no run-clang-tidy fails" -- \
    env PATH="$(pathWithout run-clang-tidy run-clang-tidy-14)" bash "$check" "$tree/build-fake"

echo '[]' >"$tree/build-fake/compile_commands.json"
expect fail "names no file" "a compile database without our files fails" -- \
    bash "$check" "$tree/build-fake"

expect fail "configure that build first" "no compile database fails" -- \
    bash "$check" "$tree/no-such-build"

find "$tree/src" "$tree/tests" "$tree/bench" \( -name '*.cpp' -o -name '*.h' \) -delete
expect fail "no C++ files found" "no files to check fails" -- bash "$check" --format

if [[ $failures -ne 0 ]]; then
    echo "$failures case(s) failed" >&2
    exit 1
fi
