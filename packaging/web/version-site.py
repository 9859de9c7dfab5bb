#!/usr/bin/env python3
"""Makes the published site from the site's files: every file but
index.html is given its content's version in its name (page.js becomes
page.1f2e3d4c5b.js), and index.html names them so:

    version-site.py FILES SITE

FILES holds index.html and the files it loads under their plain names;
the files SITE held before are removed. A browser may then keep every file but
index.html for good (a new version is a new name), and a visitor's page
always asks for a set of files that belong together, even while the
files on the server are being replaced. index.html holds every other
file's name in quotes ("page.js", or a data- attribute for the files that
page.js loads); each quoted name is replaced by the versioned one.
"""
import hashlib
import pathlib
import shutil
import sys

DIGITS = 10


def versioned(path):
    digest = hashlib.sha256(path.read_bytes()).hexdigest()[:DIGITS]
    return f"{path.stem}.{digest}{path.suffix}"


def main():
    files, site = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    page = (files / "index.html").read_text()
    names = {}
    for path in sorted(files.iterdir()):
        if path.is_file() and path.name != "index.html":
            quoted = f'"{path.name}"'
            if quoted not in page:
                sys.exit(f"version-site: {files / 'index.html'} does not name {path.name}")
            names[path.name] = versioned(path)
            page = page.replace(quoted, f'"{names[path.name]}"')
    site.mkdir(parents=True, exist_ok=True)
    for old in site.iterdir():
        if old.is_file():
            old.unlink()
    for plain, name in names.items():
        shutil.copyfile(files / plain, site / name)
    (site / "index.html").write_text(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
