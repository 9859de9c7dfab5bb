#!/usr/bin/env bash
# The style checks CI runs: clang-format over every C++ file of src/, tests/
# and bench/, then clang-tidy (.clang-tidy) over the same folders through
# the compile database of a configured build folder (default: build/clang).
# Either fails on any finding, and also when it cannot do its work: a tool
# missing, no files found. With --fix, formats the files in place instead.
# Works the same in a git checkout and in an exported tree without git.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-style: $*" >&2
    exit 1
}
need() {
    command -v "$1" >/dev/null || fail "$1 is not installed (bash scripts/install-deps.sh --tests installs it)"
}

folders=(src tests bench)
mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
if [[ ${#files[@]} -eq 0 ]]; then
    fail "no C++ files found under ${folders[*]}"
fi

if [[ "${1:-}" == "--fix" || "${1:-}" == "--format" ]]; then
    need clang-format
    if [[ "$1" == "--fix" ]]; then
        exec clang-format -i -- "${files[@]}" </dev/null
    fi
    clang-format --dry-run --Werror -- "${files[@]}" </dev/null
    echo "clang-format: ${#files[@]} files in format"
    exit 0
fi

need run-clang-tidy
need clang-tidy
build="${1:-build/clang}"
if [[ ! -f "$build/compile_commands.json" ]]; then
    fail "no $build/compile_commands.json: configure that build first"
fi
# The files clang-tidy is to look at: ours, as the compile database names them.
checked=$(grep -cE '"file": ".*/(src|tests|bench)/' "$build/compile_commands.json" || true)
if [[ "$checked" -eq 0 ]]; then
    fail "$build/compile_commands.json names no file of ${folders[*]}"
fi
# run-clang-tidy prints every finding but does not fail on them; its exit
# status only tells whether clang-tidy ran. Findings are errors by
# WarningsAsErrors, so look for them, and for a line per file it checked.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$(pwd)/(src|tests|bench)/" >"$log" 2>&1 </dev/null || status=$?
sed -i -E "s/\x1b\[[0-9;]*m//g" "$log"
if grep -qE '(warning|error): ' "$log"; then
    grep -E '(warning|error): ' "$log" | sort -u
    fail "clang-tidy: findings above"
fi
ran=$(grep -cE '^clang-tidy(-[0-9]+)? ' "$log" || true)
if [[ $status -ne 0 || "$ran" -ne "$checked" ]]; then
    tail -20 "$log" >&2
    fail "clang-tidy ran on $ran of $checked files (run-clang-tidy's status $status)"
fi
echo "clang-tidy: no findings in $checked files"
