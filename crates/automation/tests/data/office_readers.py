"""Reads exported office files back with Debian's readers.

    office_readers.py KIND FILE WORD... [-- WIDTHxHEIGHT...]

KIND is docx, odt or rtf. Every WORD must appear in the text the reader
finds; for docx each WIDTHxHEIGHT (points) is one section's page size, in
order, and the first paragraph holding the first WORD has a heading style.
Prints what it found; exits 1 on a mismatch, 2 when the reader is missing.
"""
import os
import subprocess
import sys
import tempfile


def fail(message):
    print(message)
    sys.exit(1)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    sizes = []
    if "--" in rest:
        cut = rest.index("--")
        rest, sizes = rest[:cut], rest[cut + 1:]
    words = rest
    if kind == "docx":
        try:
            import docx
        except ImportError:
            sys.exit(2)
        d = docx.Document(path)
        text = "\n".join(p.text for p in d.paragraphs)
        for table in d.tables:
            for row in table.rows:
                text += "\n" + "\t".join(c.text for c in row.cells)
        got = ["%gx%g" % (round(s.page_width.pt), round(s.page_height.pt)) for s in d.sections]
        if sizes and got != sizes:
            fail("sections %s, wanted %s" % (got, sizes))
        if words:
            styles = [p.style.name for p in d.paragraphs if words[0] in p.text]
            if not styles or not styles[0].startswith("Heading"):
                fail("the paragraph of %r has the styles %s" % (words[0], styles))
    elif kind == "odt":
        try:
            from odf import opendocument, teletype, text as odftext
        except ImportError:
            sys.exit(2)
        d = opendocument.load(path)
        text = "\n".join(teletype.extractText(p) for p in d.getElementsByType(odftext.P)) + "\n".join(
            teletype.extractText(h) for h in d.getElementsByType(odftext.H))
    elif kind == "rtf":
        try:
            # unrtf writes the pictures it meets into its working folder.
            with tempfile.TemporaryDirectory() as tmp:
                text = subprocess.run(["unrtf", "--text", os.path.abspath(path)], check=True, capture_output=True,
                                      cwd=tmp).stdout.decode("utf-8", "replace")
        except FileNotFoundError:
            sys.exit(2)
    else:
        fail("unknown kind " + kind)
    for w in words:
        if w not in text:
            fail("%r is missing from %s" % (w, text))
    print("ok")


main()
