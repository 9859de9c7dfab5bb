#!/usr/bin/env bash
# The Windows zip and the web site are the same bytes wherever and whenever
# they are built, as Debian's reproducible builds ask: each is built twice,
# from two copies of the source tree in folders of different lengths, a
# few seconds apart, with another time zone, locale and umask, and the two
# are compared byte for byte. A difference names the file (and, in the zip,
# the member) and what differs. The libraries come from the caches that
# scripts/windows.sh and scripts/web.sh fill; the commit's time is
# SOURCE_DATE_EPOCH for both, as a release build would have it.
#
#     reproducible.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/copy-tree.sh"

if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
fi

# A copy of the tree, as a clean clone would have it, with the libraries
# the cross builds use linked in as the scripts link them.
copy() {
    local into=$1
    copy_tree "$source" "$into"
    mkdir -p "$into/build/deps"
    for name in windows-x64 web; do
        if [[ ! -e "$source/build/deps/$name" ]]; then
            echo "reproducible: $source/build/deps/$name is missing: run bash scripts/windows.sh" \
                 "and bash scripts/web.sh first" >&2
            exit 1
        fi
        ln -s "$(readlink -f "$source/build/deps/$name")" "$into/build/deps/$name"
    done
}

# The zip and the site of one copy, built with that time zone, locale and
# umask.
build() {
    local tree=$1 zone=$2 locale=$3 mask=$4
    (
        cd "$tree"
        umask "$mask"
        export TZ=$zone LC_ALL=$locale NODE_PATH=/usr/share/nodejs
        cmake --preset windows -DEVENT_LOOP_BUILD_TESTS=OFF >"$tree.log" 2>&1 &&
            cmake --build build/windows --target package-zip >>"$tree.log" 2>&1 &&
            cmake --preset web -DEVENT_LOOP_BUILD_TESTS=OFF >>"$tree.log" 2>&1 &&
            cmake --build build/web-build >>"$tree.log" 2>&1
    ) || { tail -30 "$tree.log"; echo "reproducible: the build in $tree failed" >&2; exit 1; }
}

first="$work/a"
second="$work/a-folder-of-another-length/b"
copy "$first"
copy "$second"
build "$first" UTC C.UTF-8 0022
sleep 2
build "$second" Asia/Kathmandu C 0002

/usr/bin/python3 - "$first" "$second" <<'COMPARE'
import pathlib
import sys
import zipfile

first, second = (pathlib.Path(a) for a in sys.argv[1:3])
problems = []


def compare_zips(a, b, name):
    with zipfile.ZipFile(a) as za, zipfile.ZipFile(b) as zb:
        na, nb = [i.filename for i in za.infolist()], [i.filename for i in zb.infolist()]
        if na != nb:
            problems.append(f"{name}: its members differ, or their order: {na} against {nb}")
            return
        for ia, ib in zip(za.infolist(), zb.infolist()):
            for field in ("date_time", "external_attr", "create_system", "extra",
                          "compress_type", "CRC", "file_size"):
                if getattr(ia, field) != getattr(ib, field):
                    problems.append(f"{name}: {ia.filename}: {field} "
                                    f"{getattr(ia, field)!r} against {getattr(ib, field)!r}")
            if za.read(ia) != zb.read(ib):
                problems.append(f"{name}: {ia.filename}: its content differs"
                                + pe_difference(za.read(ia), zb.read(ib)))
    if not problems and a.read_bytes() != b.read_bytes():
        problems.append(f"{name}: the members are alike, the bytes of the zip are not")


def pe_difference(a, b):
    """For a Windows program, which of its header's fields differ."""
    if not a.startswith(b"MZ"):
        return ""
    try:
        import pefile
    except ImportError:
        return ""
    pa, pb = pefile.PE(data=a), pefile.PE(data=b)
    fields = [("TimeDateStamp", pa.FILE_HEADER.TimeDateStamp, pb.FILE_HEADER.TimeDateStamp),
              ("CheckSum", pa.OPTIONAL_HEADER.CheckSum, pb.OPTIONAL_HEADER.CheckSum)]
    said = [f"{f} {x:#x} against {y:#x}" for f, x, y in fields if x != y]
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return f" ({'; '.join(said) or 'not in its header'}; first at byte {at})"


zips = sorted((first / "build/windows").glob("event-loop-*-windows-x64.zip"))
if len(zips) != 1:
    problems.append(f"not one zip in {first / 'build/windows'}: {zips}")
else:
    compare_zips(zips[0], second / "build/windows" / zips[0].name, zips[0].name)

site_a, site_b = first / "build/web", second / "build/web"
files_a = sorted(p.relative_to(site_a).as_posix() for p in site_a.rglob("*") if p.is_file())
files_b = sorted(p.relative_to(site_b).as_posix() for p in site_b.rglob("*") if p.is_file())
if not files_a:
    problems.append(f"no site in {site_a}")
if files_a != files_b:
    problems.append(f"the sites hold other files: {files_a} against {files_b}")
for name in files_a:
    a, b = (site_a / name).read_bytes(), (site_b / name).read_bytes() if (site_b / name).exists() else b""
    if a != b:
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        problems.append(f"site: {name} differs, first at byte {at}: "
                        f"{a[max(0, at - 20):at + 40]!r} against {b[max(0, at - 20):at + 40]!r}")
    for tree in (first, second):
        if str(tree).encode() in a or str(tree).encode() in b:
            problems.append(f"site: {name} holds the folder it was built in, {tree}")

for problem in problems:
    print(problem)
if problems:
    sys.exit(1)
print(f"reproducible: the zip and the {len(files_a)} files of the site are the same bytes "
      "from two folders, time zones, locales and umasks")
COMPARE
