#!/usr/bin/env python3
# Writes a one-page PDF whose comments (a Square, a Highlight, a FreeText)
# and text field have no appearance, so that drawing the page costs the
# generated appearances too; the benches put it before other pages.
#   bench/comments_page.py OUT.pdf
import sys
objs = {
    1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] /DA (/Helv 12 Tf 0 g) "
       "/DR << /Font << /Helv 4 0 R >> >> >> >>",
    2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
    4: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    5: "<< /Type /Annot /Subtype /Square /Rect [100 100 300 200] /C [1 0 0] /IC [0 0 1] >>",
    6: "<< /Type /Annot /Subtype /Highlight /Rect [100 500 300 520] "
       "/QuadPoints [100 520 300 520 100 500 300 500] /C [1 1 0] >>",
    7: "<< /Type /Annot /Subtype /FreeText /Rect [100 600 400 650] /Contents (A note) "
       "/DA (/Helv 14 Tf 0 0 1 rg) >>",
    8: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (A value) /Rect [100 300 400 330] "
       "/DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
}
out = bytearray(b"%PDF-1.7\n")
offsets = []
for num in sorted(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (num, objs[num].encode())
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n\r\n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
