#!/usr/bin/env python3
"""Packs the picture and the sound for the site with emscripten's file
packager, into SITE/assets.data and SITE/assets.js, the same wherever and
whenever it is built:

    pack-assets.py PACKAGER SITE FILE...

The packager writes the data file's name as it is given into assets.js, so
it runs in the site's folder and is given the bare name: no path of the
builder's machine is published. It draws a new random id for the package
each time; the id is made from the data's content instead, so that it
still changes exactly when the data does.
"""
import hashlib
import pathlib
import re
import subprocess
import sys
import uuid


def main():
    packager, site = sys.argv[1], pathlib.Path(sys.argv[2])
    files = [pathlib.Path(f).resolve() for f in sys.argv[3:]]
    # The packager reminds every caller to link with -sFORCE_FILESYSTEM,
    # which the program is: that line is left out, whatever else it says is
    # passed on.
    packed = subprocess.run([sys.executable, packager, "assets.data", "--js-output=assets.js",
                             "--preload", *(f"{f}@/{f.name}" for f in files)],
                            cwd=site, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    said = [line for line in packed.stdout.splitlines()
            if line.strip() and not line.startswith("Remember to build the main file with")]
    if said:
        print("\n".join(said), file=sys.stderr)
    if packed.returncode != 0:
        sys.exit(f"pack-assets: the file packager failed (status {packed.returncode})")
    script = site / "assets.js"
    digest = hashlib.sha256((site / "assets.data").read_bytes()).digest()
    text, count = re.subn(r'"package_uuid": "[0-9a-f-]+"',
                          f'"package_uuid": "{uuid.UUID(bytes=digest[:16], version=4)}"',
                          script.read_text())
    if count != 1:
        sys.exit(f"pack-assets: {script} holds {count} package ids, not one")
    script.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
