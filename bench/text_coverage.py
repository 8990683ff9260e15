#!/usr/bin/env python3
"""How much of each page's text `quarn-cli text` gives, against pdftotext.

    bench/text_coverage.py [QUARN_CLI] [--show N]

Over every file the corpus's files.json lists and the 350-page book of
bench/text_speed.sh (put together from corpus pages with qpdf), both
readers are run on the whole file and their outputs split into pages; each
page's characters other than white space are counted. The goal: on every
page where pdftotext finds 200 or more, quarn gives at least 90% of them,
or that page carries a warning on standard error ("warning: page N: ..."
or "page N: ..."). Prints the N lowest pages (10 by default) by the ratio
quarn/pdftotext among those pages, and every page that misses the goal
without a warning; exits 1 when there is one.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GOAL = 0.9
MIN_CHARS = 200
WARNED = re.compile(r"^(?:warning: )?page (\d+)[: ]")


def non_space(text):
    return sum(1 for c in text if not c.isspace())


def pdftotext_pages(path):
    run = subprocess.run(["pdftotext", "-q", path, "-"], capture_output=True)
    if run.returncode != 0:
        return None
    pages = run.stdout.decode("utf-8", "replace").split("\f")
    # pdftotext ends every page with a form feed, the last one included.
    if pages and pages[-1].strip() == "":
        pages.pop()
    return [non_space(p) for p in pages]


def quarn_pages(cli, path):
    run = subprocess.run([cli, "text", path], capture_output=True)
    out = run.stdout.decode("utf-8", "replace")
    err = run.stderr.decode("utf-8", "replace")
    # Pages are separated by a line that holds a form feed alone.
    pages = out.split("\f\n") if out else []
    warned = set()
    for line in err.splitlines():
        m = WARNED.match(line)
        if m:
            warned.add(int(m.group(1)))
    return [non_space(p) for p in pages], warned, run.returncode, err


def make_book(corpus, work):
    geo = os.path.join(corpus, "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf")
    multi = os.path.join(corpus, "026-latex-multicolumn/multicolumn.pdf")
    four = os.path.join(corpus, "004-pdflatex-4-pages/pdflatex-4-pages.pdf")
    book = os.path.join(work, "book350.pdf")
    subprocess.run(["qpdf", "--empty", "--pages", geo, "1-z", multi, "1-z", geo, "1-z", four, "1-z", geo, "1-109",
                    "--", book], check=True)
    return book


def main():
    args = sys.argv[1:]
    show = 10
    if "--show" in args:
        i = args.index("--show")
        show = int(args[i + 1])
        del args[i:i + 2]
    cli = args[0] if args else os.path.join(ROOT, "build/release/apps/quarn-cli/quarn-cli")
    if not os.access(cli, os.X_OK):
        sys.exit(f"bench/text_coverage.py: {cli} is not an executable")
    for tool in ("pdftotext", "qpdf"):
        if not shutil.which(tool):
            sys.exit(f"bench/text_coverage.py: {tool} is not installed")
    corpus = os.path.join(os.environ.get("QUARN_CORPUS", "/work/shared/corpus"), "sample-files")
    with open(os.path.join(corpus, "files.json")) as f:
        files = [(e["path"], os.path.join(corpus, e["path"])) for e in json.load(f)["data"]]
    work = tempfile.mkdtemp()
    try:
        files.append(("book350 (bench/text_speed.sh)", make_book(corpus, work)))
        rows, misses, skipped = [], [], []
        measured = 0
        for name, path in files:
            if not os.path.exists(path):
                skipped.append(f"{name}: not in the corpus folder")
                continue
            theirs = pdftotext_pages(path)
            if theirs is None:
                skipped.append(f"{name}: pdftotext cannot read it")
                continue
            ours, warned, code, err = quarn_pages(cli, path)
            if code != 0 and not ours:
                skipped.append(f"{name}: quarn-cli text failed: {err.strip().splitlines()[-1] if err.strip() else code}")
            for k, want in enumerate(theirs):
                if want < MIN_CHARS:
                    continue
                measured += 1
                got = ours[k] if k < len(ours) else 0
                ratio = got / want
                row = (ratio, name, k + 1, got, want, (k + 1) in warned)
                rows.append(row)
                if ratio < GOAL and not row[5]:
                    misses.append(row)
        rows.sort()
        print(f"{measured} pages with {MIN_CHARS} or more non-space characters in pdftotext's text")
        print(f"lowest {min(show, len(rows))} by quarn/pdftotext:")
        print(f"{'ratio':>7}  {'quarn':>6}  {'pdftotext':>9}  warned  page  file")
        for ratio, name, page, got, want, w in rows[:show]:
            print(f"{ratio:7.3f}  {got:6d}  {want:9d}  {'yes' if w else 'no':>6}  {page:4d}  {name}")
        for s in skipped:
            print("not measured:", s)
        if misses:
            print(f"{len(misses)} page(s) below {GOAL:.0%} without a warning:")
            for ratio, name, page, got, want, _ in misses:
                print(f"  {name} page {page}: {got} of {want} ({ratio:.3f})")
            return 1
        print(f"every page gives at least {GOAL:.0%} of pdftotext's characters or warns")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
