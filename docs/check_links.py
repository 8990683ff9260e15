#!/usr/bin/env python3
"""Fails on a broken relative link in the project's Markdown files.

    python3 docs/check_links.py [ROOT]

Every Markdown file under ROOT (the clone; build folders, caches and
node_modules left out) is read; each inline link `[text](target)` that is
not a web or mail address must name a file or folder that exists, relative
to the file, and a `#fragment` must name a heading of the file it points to
(as the usual Markdown renderers make heading anchors). Links inside code
are not links. Prints each broken link as FILE:LINE and exits 1 when there
is one.
"""

import os
import re
import sys

SKIP_DIRS = {".git", ".cache", "build", "node_modules"}
LINK = re.compile(r"(?<!\!)\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
IMAGE = re.compile(r"!\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")


def markdown_files(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(top, name)


def outside_fences(text):
    """The file's numbered lines, fenced code blocks left out."""
    fence = None
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.lstrip()
        if fence:
            if stripped.startswith(fence):
                fence = None
            continue
        if stripped.startswith("```") or stripped.startswith("~~~"):
            fence = stripped[:3]
            continue
        yield number, line


def prose_lines(text):
    """The file's lines outside fenced code, with code spans blanked."""
    for number, line in outside_fences(text):
        yield number, CODE_SPAN.sub("", line)


def slug(heading):
    text = CODE_SPAN.sub(lambda m: m.group(2), heading.strip().lower())
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


_anchors = {}


def anchors(path):
    if path not in _anchors:
        found, seen = set(), {}
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for _, line in outside_fences(text):
            m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
            if m:
                base = slug(m.group(1))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
        _anchors[path] = found
    return _anchors[path]


def check(root):
    broken = []
    for path in markdown_files(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for number, line in prose_lines(text):
            for pattern in (LINK, IMAGE):
                for m in pattern.finditer(line):
                    target = m.group(1)
                    if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                        continue  # a web, mail or other address
                    file_part, _, fragment = target.partition("#")
                    where = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
                    rel = os.path.relpath(path, root)
                    if not os.path.exists(where):
                        broken.append(f"{rel}:{number}: {target}: no such file")
                        continue
                    if fragment and where.endswith(".md") and fragment not in anchors(where):
                        broken.append(f"{rel}:{number}: {target}: no heading #{fragment} there")
    return broken


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    broken = check(root)
    for line in broken:
        print(line, file=sys.stderr)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
