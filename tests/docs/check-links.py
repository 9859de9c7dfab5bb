#!/usr/bin/env python3
"""Every relative link, and every file of ours, that the docs name resolves.

    check-links.py SOURCE_DIR

Reads README.md and docs/*.md. A link ([text](target), pictures too) that is
not a web address must name a file that is there, and an anchor in it
(#heading) a heading of that file. A path in code (backticks, or a fenced block of
commands) that starts with one of our folders (`scripts/test.sh`, `bash scripts/web.sh --serve`,
`tests/e2e/session.h`) must name a file or folder that is there. Lists every
one that does not, and fails; fails too when it finds no docs to read.
"""
import pathlib
import re
import sys

OUR_FOLDERS = ("assets", "bench", "cmake", "debian", "docs", "packaging", "scripts", "src",
               "tests")
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE = re.compile(r"`([^`]+)`")
PATH = re.compile(r"(?:^|\s)((?:%s)/[\w./-]*)" % "|".join(OUR_FOLDERS))


def slug(heading):
    """The anchor a Markdown renderer (GitHub's) gives a heading."""
    text = re.sub(r"[^\w\s-]", "", heading.strip().lower())
    return re.sub(r"\s", "-", text)


def anchors(path):
    return {slug(line.lstrip("#")) for line in path.read_text().splitlines()
            if line.startswith("#")}


def problems_in(doc, root):
    problems = []
    text = doc.read_text()
    where = doc.relative_to(root)
    for target in LINK.findall(text):
        if re.match(r"[a-z]+:", target):
            continue
        name, _, anchor = target.partition("#")
        path = (doc.parent / name).resolve() if name else doc
        if not path.exists():
            problems.append(f"{where}: the link {target} names no file")
        elif anchor and path.suffix == ".md" and anchor not in anchors(path):
            problems.append(f"{where}: the link {target} names no heading of {name or where}")
    # Commands in fenced blocks, then paths in inline code.
    fences = re.compile(r"^```[^\n]*\n(.*?)^```", re.S | re.M)
    codes = fences.findall(text) + CODE.findall(fences.sub("", text))
    for code in codes:
        for named in PATH.findall(code):
            if "…" in named or "*" in named or "<" in named:
                continue
            if not (root / named.rstrip(".")).exists():
                problems.append(f"{where}: it names {named}, which is not there")
    return problems


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    docs = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    docs = [doc for doc in docs if doc.is_file()]
    if len(docs) < 2:
        print(f"check-links: no README.md and docs/*.md under {root}")
        sys.exit(1)
    problems = [problem for doc in docs for problem in problems_in(doc, root)]
    for problem in problems:
        print(f"check-links: {problem}")
    if problems:
        sys.exit(1)
    print(f"check-links: every link and path resolves in {len(docs)} files")


if __name__ == "__main__":
    main()
