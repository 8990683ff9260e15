#!/usr/bin/env python3
"""Writes the inputs of bench/organize.sh and bench/file_workflows.sh into
DIR: ten.pdf (10 pages sharing one font and one 64x64 image), and 500.pdf,
1000.pdf and big.pdf (500, 1,000 and 2,000 such pages)."""
import sys
import zlib


def write_pdf(path, pages):
    objects = {}
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    pixels = zlib.compress(bytes((x * 4) % 256 for y in range(64) for x in range(64 * 3)))
    objects[4] = (b"<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB"
                  b" /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % len(pixels)
                  + pixels + b"\nendstream")
    kids = []
    num = 5
    for p in range(pages):
        text = (b"BT /F1 24 Tf 72 720 Td (Page %d of the benchmark file) Tj ET "
                b"q 100 0 0 100 72 500 cm /Im1 Do Q" % (p + 1))
        objects[num] = b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream"
        objects[num + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                            b" /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> >>" % num)
        kids.append(b"%d 0 R" % (num + 1))
        num += 2
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, b" ".join(kids))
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
    with open(path, "wb") as f:
        f.write(out)


write_pdf(sys.argv[1] + "/ten.pdf", 10)
write_pdf(sys.argv[1] + "/500.pdf", 500)
write_pdf(sys.argv[1] + "/1000.pdf", 1000)
write_pdf(sys.argv[1] + "/big.pdf", 2000)
