# copy_tree SOURCE INTO: the files of the source tree, as a clean clone
# would have them (without build/), copied into INTO; sourced by the
# package tests, which build from such copies.
copy_tree() {
    mkdir -p "$2"
    if git -C "$1" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$1" ls-files -z -co --exclude-standard |
            (cd "$1" && xargs -0 cp --parents -t "$2")
    else
        tar -C "$1" --exclude=./build -cf - . | tar -C "$2" -xf -
    fi
}
