#!/usr/bin/env python3
"""Writes the inputs of bench/check_split.sh into DIR: small/ (200 one-page
files of a line of text each) and dests.pdf (300 pages whose 300 bookmarks
and 600 links lead to 900 named destinations, kept in a /Dests name tree of
30 leaves under /Limits, as a typesetter writes them)."""
import os
import sys

SMALL_FILES = 200
PAGES = 300
PER_PAGE = 3  # named destinations on each page
PER_LEAF = 30  # pairs in each leaf of the name tree


def pdf_bytes(objects):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    count = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    return bytes(out)


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def small(index):
    text = b"BT /F1 18 Tf 72 720 Td (Small file %d for the check benchmark) Tj ET" % index
    return pdf_bytes({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
           b" /Resources << /Font << /F1 5 0 R >> >> >>",
        4: stream(text),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    })


def dest_name(page, k):
    return b"p%04d.%c" % (page + 1, ord("a") + k)


def dests():
    objects = {}
    num = 6
    # Fixed numbers: 1 catalog, 2 page tree, 3 font, 4 outline root, 5 the
    # root of the name tree; the rest from 6 on.
    page_refs = []
    for p in range(PAGES):
        content, page = num, num + 1
        links = [num + 2, num + 3]
        num += 4
        text = (b"BT /F1 18 Tf 72 720 Td (Section %d) Tj 0 -40 Td (see the next section) Tj"
                b" 0 -40 Td (and the previous one) Tj ET" % (p + 1))
        objects[content] = stream(text)
        # One link by a go-to action, one by a destination written in place.
        after, before = (p + 1) % PAGES, (p - 1) % PAGES
        objects[links[0]] = (b"<< /Type /Annot /Subtype /Link /Rect [72 670 300 690] /Border [0 0 0]"
                             b" /A << /S /GoTo /D (%s) >> >>" % dest_name(after, 1))
        objects[links[1]] = (b"<< /Type /Annot /Subtype /Link /Rect [72 630 300 650] /Border [0 0 0]"
                             b" /Dest (%s) >>" % dest_name(before, 2))
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                         b" /Resources << /Font << /F1 3 0 R >> >> /Annots [%d 0 R %d 0 R] >>"
                         % (content, links[0], links[1]))
        page_refs.append(page)
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
        PAGES, b" ".join(b"%d 0 R" % r for r in page_refs))
    objects[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"

    names = [(dest_name(p, k), page_refs[p], 792 - 72 - 40 * k) for p in range(PAGES) for k in range(PER_PAGE)]
    leaves = []
    for at in range(0, len(names), PER_LEAF):
        part = names[at:at + PER_LEAF]
        pairs = b" ".join(b"(%s) [%d 0 R /XYZ 72 %d null]" % (n, r, y) for n, r, y in part)
        objects[num] = b"<< /Limits [(%s) (%s)] /Names [%s] >>" % (part[0][0], part[-1][0], pairs)
        leaves.append(num)
        num += 1
    objects[5] = b"<< /Kids [%s] >>" % b" ".join(b"%d 0 R" % n for n in leaves)

    items = list(range(num, num + PAGES))
    for p, item in enumerate(items):
        links = b" /Parent 4 0 R"
        if p > 0:
            links += b" /Prev %d 0 R" % items[p - 1]
        if p + 1 < PAGES:
            links += b" /Next %d 0 R" % items[p + 1]
        objects[item] = (b"<< /Title (Section %d)%s /A << /S /GoTo /D (%s) >> >>"
                         % (p + 1, links, dest_name(p, 0)))
    objects[4] = b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (items[0], items[-1], PAGES)
    objects[1] = (b"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /PageMode /UseOutlines"
                  b" /Names << /Dests 5 0 R >> >>")
    return pdf_bytes(objects)


out = sys.argv[1]
os.makedirs(os.path.join(out, "small"), exist_ok=True)
for i in range(SMALL_FILES):
    with open(os.path.join(out, "small", "s%03d.pdf" % i), "wb") as f:
        f.write(small(i))
with open(os.path.join(out, "dests.pdf"), "wb") as f:
    f.write(dests())
