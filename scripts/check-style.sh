#!/usr/bin/env bash
# The style checks CI runs: clang-format over every C++ file, then
# clang-tidy (.clang-tidy) over src/, tests/ and bench/ through the compile
# database of a configured build folder (default: build/clang). Either fails
# on any finding. With --fix, formats the files in place instead of checking.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')

if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if [[ "${1:-}" == "--format" ]]; then
    exec clang-format --dry-run --Werror "${files[@]}"
fi

build="${1:-build/clang}"
if [[ ! -f "$build/compile_commands.json" ]]; then
    echo "no $build/compile_commands.json: configure that build first" >&2
    exit 1
fi
# run-clang-tidy prints every finding but does not fail on them; its exit
# status only tells whether clang-tidy ran. Findings are errors by
# WarningsAsErrors, so look for them.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$(pwd)/(src|tests|bench)/" >"$log" 2>&1 || true
sed -i -E "s/\x1b\[[0-9;]*m//g" "$log"
if grep -qE '(warning|error): ' "$log"; then
    grep -E '(warning|error): ' "$log" | sort -u
    echo "clang-tidy: findings above" >&2
    exit 1
fi
echo "clang-tidy: no findings in $(grep -c '"file"' "$build/compile_commands.json") files"
