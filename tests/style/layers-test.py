#!/usr/bin/env python3
"""The layers hold in the build: a file of the drawing or of the platform
that includes a header of the application does not compile, and no file of
any layer includes another layer's file by a path.

    layers-test.py SOURCE_DIR BUILD_DIR

For each file below, takes the command the build compiles it with (the
build's compile_commands.json) and compiles a copy of the file, syntax only:
as it is, which must compile, and with an include of the application's
header planted at its top, which must fail, naming the header it did not
find. Fails when a file or its command is missing.

A quoted include is looked up first beside the including file, and no
compiler option turns that off: "../app/app.h" would reach the application
from anywhere. So every file in src/ is read as well, and an include that
names a file outside its own layer's folder is refused; one planted in
each file above shows that the reading sees it.
"""
import json
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

LAYERS = ["src/drawing/drawing.cpp", "src/platform/posix.cpp"]
PLANTED = ['#include "app.h"', '#include "app/app.h"']
PLANTED_BY_PATH = '#include "../app/asset_file.h"'
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def includes_across(source, text):
    """The quoted includes in `text`, as the file `source` of a layer, that
    name a file outside that layer's folder."""
    layer = source.parent.resolve()
    return [name for name in INCLUDE.findall(text)
            if layer not in (source.parent / name).resolve().parents]


def compile_copy(command, source, text, folder):
    """The compiler's status and words for `text` compiled in place of `source`."""
    copy = pathlib.Path(folder) / source.name
    copy.write_text(text)
    words = shlex.split(command["command"]) if "command" in command else command["arguments"]
    args = [words[0], "-fsyntax-only"]
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word == "-c" or pathlib.Path(command["directory"], word).resolve() == source:
            continue
        else:
            args.append(word)
    done = subprocess.run(args + [str(copy)], cwd=command["directory"], capture_output=True,
                          text=True, check=False)
    return done.returncode, done.stdout + done.stderr


def main():
    source_dir = pathlib.Path(sys.argv[1]).resolve()
    database = pathlib.Path(sys.argv[2]) / "compile_commands.json"
    commands = {pathlib.Path(c["directory"], c["file"]).resolve(): c
                for c in json.loads(database.read_text())}
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for name in LAYERS:
            source = source_dir / name
            if source not in commands:
                problems.append(f"{name}: not in {database}")
                continue
            text = source.read_text()
            status, words = compile_copy(commands[source], source, text, folder)
            if status != 0:
                problems.append(f"{name}: does not compile as it is:\n{words}")
                continue
            for planted in PLANTED:
                status, words = compile_copy(commands[source], source, planted + "\n" + text,
                                             folder)
                header = planted.split('"')[1]
                if status == 0:
                    problems.append(f"{name}: compiles with {planted}")
                elif header not in words:
                    problems.append(f"{name}: with {planted}, fails without naming it:\n{words}")
    sources = sorted(p for p in (source_dir / "src").rglob("*") if p.suffix in (".cpp", ".h"))
    if not sources:
        problems.append(f"no sources in {source_dir / 'src'}")
    for source in sources:
        for name in includes_across(source, source.read_text()):
            problems.append(f"{source.relative_to(source_dir)}: includes {name}, "
                            "another layer's file, by its path")
    for name in LAYERS:
        source = source_dir / name
        if not includes_across(source, PLANTED_BY_PATH + "\n" + source.read_text()):
            problems.append(f"{name}: {PLANTED_BY_PATH} planted is not seen")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(LAYERS)} files of the drawing and the platform cannot include the application;"
          f" none of {len(sources)} files in src/ includes another layer's by its path")
    return 0


if __name__ == "__main__":
    sys.exit(main())
