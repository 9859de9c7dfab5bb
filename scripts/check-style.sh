#!/usr/bin/env bash
# The style checks CI runs. Each fails on any finding, and also when it
# cannot do its work: a tool missing, no files found, a file left unchecked.
# Works the same in a git checkout and in an exported tree without git.
#
#   check-style.sh --format   clang-format over every C++ file of src/,
#                             tests/ and bench/ (--fix formats them instead)
#   check-style.sh            clang-tidy (.clang-tidy) over every platform's
#                             files, each with the compile database of the
#                             build it belongs to: build/clang for Linux's,
#                             build/windows for those only Windows builds
#                             (src/platform/windows.cpp), build/web-build for
#                             those only the web builds, build/fuzz for the
#                             fuzzers (tests/fuzz/); configures the
#                             builds that are missing (the cross builds'
#                             libraries: scripts/windows.sh, scripts/web.sh)
#   check-style.sh windows    the same for one platform's own files (or web,
#                             or fuzz)
#   check-style.sh BUILD      clang-tidy over every file of ours in the
#                             compile database of a configured build folder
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

# Our files in a build's compile database, one per line.
files_of() {
    grep -oE "\"file\": \"$(pwd)/(src|tests|bench)/[^\"]*\"" "$1/compile_commands.json" |
        sed -E 's/^"file": "(.*)"$/\1/' | sort -u
}

# What clang-tidy needs to read a file as a cross compiler compiles it:
# emscripten's target and sysroot, or a cross GCC's target and C++ headers.
cross_arguments() {
    local compiler
    compiler=$(grep -m1 -oE '"command": "[^ "]+' "$1/compile_commands.json" | sed 's/^"command": "//')
    case "$compiler" in
    *em++*)
        local skip=0 flag
        for flag in $(NODE_PATH=/usr/share/nodejs "$compiler" --cflags); do
            # clang-tidy's clang takes no options for emscripten's backend.
            if [[ $skip -eq 1 ]]; then skip=0; continue; fi
            if [[ $flag == -mllvm ]]; then skip=1; continue; fi
            echo "-extra-arg-before=$flag"
        done
        ;;
    *clang*) ;;
    *)
        local target
        target=$("$compiler" -dumpmachine)
        [[ $target == "$(c++ -dumpmachine)" ]] && return
        echo "-extra-arg=--target=$target"
        echo "-extra-arg=-nostdinc++"
        # The compiler's C++ headers and its system's; clang brings its own
        # builtin ones in place of GCC's.
        "$compiler" -E -x c++ - -v </dev/null 2>&1 |
            sed -n '/search starts here:/,/End of search/p' | grep '^ ' |
            grep -vE '/lib/gcc/[^/]+/[^/]+/include(-fixed)?$' |
            sed -E 's/^ (.*)$/-extra-arg=-isystem\1/'
        ;;
    esac
}

# tidy BUILD [FILE...]: clang-tidy over those files of BUILD's compile
# database (all of ours when none is given).
tidy() {
    local build=$1
    shift
    if [[ ! -f "$build/compile_commands.json" ]]; then
        fail "no $build/compile_commands.json: configure that build first"
    fi
    local files=("$@")
    if [[ ${#files[@]} -eq 0 ]]; then
        mapfile -t files < <(files_of "$build")
    fi
    if [[ ${#files[@]} -eq 0 ]]; then
        fail "$build/compile_commands.json names no file of ${folders[*]}"
    fi
    local extra pattern
    mapfile -t extra < <(cross_arguments "$build")
    pattern="^($(printf '%s\n' "${files[@]}" | sed 's/[.+]/\\&/g' | paste -sd'|'))$"
    # run-clang-tidy prints every finding but does not fail on them; its exit
    # status only tells whether clang-tidy ran. Findings are errors by
    # WarningsAsErrors, so look for them, and for a line per file it checked.
    local log status=0 ran
    log=$(mktemp)
    run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${extra[@]}" "$pattern" >"$log" 2>&1 </dev/null ||
        status=$?
    sed -i -E "s/\x1b\[[0-9;]*m//g" "$log"
    if grep -qE '(warning|error): ' "$log"; then
        grep -E '(warning|error): ' "$log" | sort -u
        rm -f "$log"
        fail "clang-tidy: findings above, with $build's compile database"
    fi
    ran=$(grep -cE '^clang-tidy(-[0-9]+)? ' "$log" || true)
    if [[ $status -ne 0 || "$ran" -ne ${#files[@]} ]]; then
        tail -20 "$log" >&2
        rm -f "$log"
        fail "clang-tidy ran on $ran of ${#files[@]} files of $build (run-clang-tidy's status $status)"
    fi
    rm -f "$log"
    echo "clang-tidy: no findings in ${#files[@]} files of $build"
}

# configure PRESET BUILD: the build's compile database, made when missing.
configure() {
    [[ -f "$2/compile_commands.json" ]] && return
    case "$1" in
    windows) bash scripts/windows.sh --deps >/dev/null ;;
    web) bash scripts/web.sh --deps >/dev/null ;;
    esac
    cmake --preset "$1" >/dev/null || fail "cannot configure the $1 preset"
}

# platform NAME BUILD: the files only that platform's build compiles.
platform() {
    configure clang build/clang
    configure "$1" "$2"
    local own
    mapfile -t own < <(comm -13 <(files_of build/clang) <(files_of "$2"))
    if [[ ${#own[@]} -eq 0 ]]; then
        fail "$2/compile_commands.json names no file that only the $1 build compiles"
    fi
    tidy "$2" "${own[@]}"
}

case "${1:-}" in
"")
    configure clang build/clang
    tidy build/clang
    platform windows build/windows
    platform web build/web-build
    platform fuzz build/fuzz
    ;;
windows) platform windows build/windows ;;
web) platform web build/web-build ;;
fuzz) platform fuzz build/fuzz ;;
*) tidy "$1" ;;
esac
