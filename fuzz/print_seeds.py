#!/usr/bin/env python3
"""Writes seed files for fuzz_print into DIR: print-ready PDFs of the shapes
the imposer writes (sheets drawing shared forms, inherited boxes and
resources, turned sheets, annotations, an appended update), their
object-stream variants through qpdf, and the spooler's ticket fixtures.
   print_seeds.py DIR"""
import os
import shutil
import subprocess
import sys
import zlib


def pdf(objects, trailer_extra=""):
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    at = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n\r\n" % o
    out += b"trailer\n<</Size %d /Root 1 0 R%s>>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer_extra.encode(), at)
    return out, at


def stream(dict_body, data, flate=False):
    if flate:
        data = zlib.compress(data)
        dict_body += b" /Filter /FlateDecode"
    return b"<<" + dict_body + b" /Length %d>>\nstream\n" % len(data) + data + b"\nendstream"


def sheets(count, w, h, cells=2, rotate=0, annots=False, flate=False, crop=False):
    objs = [b"<</Type /Catalog /Pages 2 0 R>>", None]
    form_at = 3
    objs.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources <<>>",
                       b"0 0 m 612 792 l S", flate))
    kids = []
    for i in range(count):
        content = b"".join(b"q 0.5 0 0 0.5 %d 18 cm /F0 Do Q\n" % (18 + 381 * c) for c in range(cells))
        objs.append(stream(b"", content, flate))
        c_at = len(objs)
        extra = b""
        if rotate:
            extra += b" /Rotate %d" % rotate
        if crop:
            extra += b" /CropBox [9 9 %g %g]" % (w - 9, h - 9)
        if annots:
            objs.append(b"<</Type /Annot /Subtype /Square /Rect [10 10 50 50] /F %d>>" % (4 if i % 2 else 2))
            extra += b" /Annots [%d 0 R]" % len(objs)
        objs.append(b"<</Type /Page /Parent 2 0 R /Contents %d 0 R%s>>" % (c_at, extra))
        kids.append(b"%d 0 R" % len(objs))
    objs[1] = (b"<</Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 %g %g] "
               b"/Resources <</XObject <</F0 %d 0 R>>>>>>" % (b" ".join(kids), count, w, h, form_at))
    return objs


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "two_up.pdf": pdf(sheets(3, 792, 612))[0],
        "turned.pdf": pdf(sheets(2, 612, 792, cells=1, rotate=90, crop=True))[0],
        "annots.pdf": pdf(sheets(4, 792, 612, annots=True, flate=True))[0],
        "poster.pdf": pdf(sheets(9, 612, 792, cells=1))[0],
    }
    # An appended update that turns the first sheet, as a job update would.
    base, at = pdf(sheets(2, 612, 792))
    first = sheets(2, 612, 792)[4][:-2] + b" /Rotate 90>>"
    upd = b"5 0 obj\n" + first + b"\nendobj\n"
    x = len(base) + len(upd)
    upd += (b"xref\n0 1\n0000000000 65535 f\r\n5 1\n%010d 00000 n\r\ntrailer\n<</Size 8 /Root 1 0 R /Prev %d>>\n"
            b"startxref\n%d\n%%%%EOF\n" % (len(base), at, x))
    seeds["update.pdf"] = base + upd
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    for name in ("two_up.pdf", "annots.pdf", "update.pdf"):
        src = os.path.join(out, name)
        subprocess.run(["qpdf", "--object-streams=generate", src,
                        os.path.join(out, "objstm_" + name)], check=False)
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "weft-libs", "crates", "print",
                        "tests", "data")
    for name in sorted(os.listdir(data)):
        shutil.copy(os.path.join(data, name), os.path.join(out, name))


if __name__ == "__main__":
    main()
