#!/usr/bin/env python3
"""Writes the Windows zip of a folder, the same byte for byte wherever and
whenever it is made, as Debian's reproducible builds ask:

    make-zip.py ZIP FOLDER SOURCE_DIR

The folder is stored under its own name, its members in sorted order,
folders before what they hold. Every member is dated SOURCE_DATE_EPOCH, in
UTC whatever the builder's time zone; without it, the time of the source's
last commit, or, in a tarball without git, that of its newest debian/changelog
entry (as Debian's tools take it). Folders and the program are 0755, other
files 0644, whatever the builder's umask; no member carries extra fields
(times, owners), and all are compressed the same way.
"""
import email.utils
import os
import pathlib
import re
import subprocess
import sys
import time
import zipfile

PROGRAMS = {".exe"}
DOS_EPOCH = 315532800  # 1980-01-01, the earliest date a zip can hold


def source_date_epoch(source_dir):
    if os.environ.get("SOURCE_DATE_EPOCH", "").isdigit():
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        done = subprocess.run(["git", "-C", str(source_dir), "log", "-1", "--format=%ct"],
                              capture_output=True, text=True, check=True)
        if done.stdout.strip().isdigit():
            return int(done.stdout.strip())
    except (OSError, subprocess.CalledProcessError):
        pass
    changelog = (pathlib.Path(source_dir) / "debian" / "changelog").read_text()
    trailer = re.search(r"^ -- .*?>  (.+)$", changelog, re.MULTILINE)
    return int(email.utils.parsedate_to_datetime(trailer.group(1)).timestamp())


def member(name, epoch, mode):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(max(epoch, DOS_EPOCH))[:6])
    info.create_system = 3  # Unix, so that the modes below are read
    info.external_attr = mode << 16
    if name.endswith("/"):
        info.external_attr |= 0x10  # MS-DOS's folder bit
    else:
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    zip_path, folder, source_dir = (pathlib.Path(a) for a in sys.argv[1:4])
    epoch = source_date_epoch(source_dir)
    entries = [folder] + sorted(folder.rglob("*"))
    entries.sort(key=lambda p: p.relative_to(folder.parent).as_posix())
    with zipfile.ZipFile(zip_path, "w") as archive:
        for path in entries:
            name = path.relative_to(folder.parent).as_posix()
            if path.is_dir():
                archive.writestr(member(name + "/", epoch, 0o40755), b"")
            else:
                mode = 0o100755 if path.suffix in PROGRAMS else 0o100644
                archive.writestr(member(name, epoch, mode), path.read_bytes(),
                                 compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main())
