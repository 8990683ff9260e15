#!/usr/bin/env python3
"""Writes the inputs of bench/a11y_speed.sh into DIR: text.pdf (1,000 untagged
pages of a heading and 30 lines of body text each) and tagged.pdf (300 such
pages, every line marked and tagged: a Document tag holding an H1 and 30 P tags
a page, with the parent tree that maps the marks back)."""
import sys

LINES = 30


def page_text(p, tagged):
    ops = []
    mcid = 0

    def line(font, size, y, text):
        nonlocal mcid
        show = b"BT /%s %d Tf 72 %d Td (%s) Tj ET" % (font, size, y, text)
        if tagged:
            tag = b"H1" if font == b"F2" else b"P"
            show = b"/%s << /MCID %d >> BDC %s EMC" % (tag, mcid, show)
            mcid += 1
        ops.append(show)

    line(b"F2", 18, 740, b"Chapter %d: measured text" % (p + 1))
    for i in range(LINES):
        line(b"F1", 11, 710 - 20 * i,
             b"Line %d of page %d, ordinary body text that runs across most of the width." % (i + 1, p + 1))
    return b"\n".join(ops)


def write_pdf(path, pages, tagged):
    objects = {}
    fonts = b"<< /F1 3 0 R /F2 4 0 R >>"
    objects[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objects[4] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"
    # 5: structure tree root, 6: Document tag, 7: parent tree; pages from 8.
    num = 8
    kids = []
    doc_kids = []
    nums = []
    for p in range(pages):
        text = page_text(p, tagged)
        content, page = num, num + 1
        num += 2
        objects[content] = b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream"
        extra = b" /StructParents %d" % p if tagged else b""
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                         b" /Resources << /Font %s >>%s >>" % (content, fonts, extra))
        kids.append(b"%d 0 R" % page)
        if tagged:
            marks = []
            for mcid in range(LINES + 1):
                kind = b"H1" if mcid == 0 else b"P"
                objects[num] = b"<< /Type /StructElem /S /%s /P 6 0 R /Pg %d 0 R /K %d >>" % (kind, page, mcid)
                marks.append(b"%d 0 R" % num)
                num += 1
            doc_kids += marks
            nums.append(b"%d [%s]" % (p, b" ".join(marks)))
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, b" ".join(kids))
    if tagged:
        objects[1] = (b"<< /Type /Catalog /Pages 2 0 R /Lang (en) /MarkInfo << /Marked true >>"
                      b" /StructTreeRoot 5 0 R >>")
        objects[5] = b"<< /Type /StructTreeRoot /K 6 0 R /ParentTree 7 0 R /ParentTreeNextKey %d >>" % pages
        objects[6] = b"<< /Type /StructElem /S /Document /P 5 0 R /K [%s] >>" % b" ".join(doc_kids)
        objects[7] = b"<< /Nums [%s] >>" % b" ".join(nums)
    else:
        objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
        for n in (5, 6, 7):
            objects[n] = b"null"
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


write_pdf(sys.argv[1] + "/text.pdf", 1000, False)
write_pdf(sys.argv[1] + "/tagged.pdf", 300, True)
