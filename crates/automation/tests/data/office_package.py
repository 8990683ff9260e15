"""Checks an office export of SOURCE.pdf as the public tools read it.

    office_package.py EXPORT SOURCE.pdf

Packages (docx, odt, pptx): zipfile's CRC check and `unzip -t` pass, every
XML part passes `xmllint --noout` (xml.etree when xmllint is missing),
every internal relationship names a part that exists and every part has a
content type. Word: one section per page of `pdfinfo`'s sizes (twips, held
to 144..31,680 as the writer holds them). OpenDocument: `mimetype` first,
stored. PowerPoint: one slide per page, slide ids counting up from 256.
HTML passes `xmllint --html`; RTF is read by `unrtf --text`; Markdown is
UTF-8. Prints what failed and exits 1; exits 0 when all holds.
"""
import os
import posixpath
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

path, source = sys.argv[1], sys.argv[2]
kind = path.rsplit('.', 1)[-1].lower()
problems = []
REL = '{http://schemas.openxmlformats.org/package/2006/relationships}'
CT = '{http://schemas.openxmlformats.org/package/2006/content-types}'


def run(*cmd):
    return subprocess.run(cmd, capture_output=True)


def pages():
    """(width, height) in points of every page as displayed."""
    out = run('pdfinfo', '-f', '1', '-l', '1000000', source).stdout.decode('utf-8', 'replace')
    sizes = re.findall(r'Page +(\d+) size: +([\d.]+) x ([\d.]+)', out)
    rots = dict(re.findall(r'Page +(\d+) rot: +(\d+)', out))
    shown = []
    for n, w, h in sizes:
        w, h = float(w), float(h)
        if int(rots.get(n, '0')) % 180 == 90:
            w, h = h, w
        shown.append((w, h))
    return shown


def check_package():
    z = zipfile.ZipFile(path)
    if z.testzip() is not None:
        problems.append('a CRC does not match')
    if shutil.which('unzip') and run('unzip', '-tq', path).returncode != 0:
        problems.append('unzip -t fails')
    names = set(z.namelist())
    with tempfile.TemporaryDirectory() as tmp:
        for n in names:
            if not n.endswith(('.xml', '.rels')):
                continue
            data = z.read(n)
            if shutil.which('xmllint'):
                f = os.path.join(tmp, 'part.xml')
                open(f, 'wb').write(data)
                r = run('xmllint', '--noout', f)
                if r.returncode != 0:
                    problems.append('xmllint: %s: %s' % (n, r.stderr.decode()[:200]))
            else:
                ET.fromstring(data)
    if kind == 'odt':
        first = z.infolist()[0]
        if first.filename != 'mimetype' or first.compress_type != zipfile.ZIP_STORED:
            problems.append('mimetype is not the first entry, stored')
        return z
    # Office Open XML: relationship targets and content types.
    types = ET.fromstring(z.read('[Content_Types].xml'))
    defaults = {d.get('Extension').lower() for d in types.iter(CT + 'Default')}
    overrides = {o.get('PartName').lstrip('/') for o in types.iter(CT + 'Override')}
    for n in names:
        if n.endswith('/') or n == '[Content_Types].xml':
            continue
        if n not in overrides and n.rsplit('.', 1)[-1].lower() not in defaults:
            problems.append('no content type for ' + n)
    for n in names:
        if not n.endswith('.rels'):
            continue
        base = posixpath.dirname(posixpath.dirname(n))
        for r in ET.fromstring(z.read(n)).iter(REL + 'Relationship'):
            if r.get('TargetMode') == 'External':
                continue
            t = r.get('Target')
            target = t.lstrip('/') if t.startswith('/') else posixpath.normpath(posixpath.join(base, t))
            if target not in names:
                problems.append('%s names %s, which is missing' % (n, target))
    return z


if kind in ('docx', 'odt', 'pptx'):
    z = check_package()
    shown = pages()
    if kind == 'docx':
        body = z.read('word/document.xml').decode('utf-8')
        got = [(int(w), int(h)) for w, h in re.findall(r'<w:pgSz w:w="(\d+)" w:h="(\d+)"', body)]
        want = [tuple(min(max(round(v * 20), 144), 31680) for v in p) for p in shown]
        if len(got) != len(want) or any(abs(a - b) > 1 for g, w in zip(got, want) for a, b in zip(g, w)):
            problems.append('sections %s, pdfinfo %s' % (got[:4], want[:4]))
    elif kind == 'pptx':
        P = '{http://schemas.openxmlformats.org/presentationml/2006/main}'
        ids = [int(s.get('id')) for s in ET.fromstring(z.read('ppt/presentation.xml')).iter(P + 'sldId')]
        if ids != list(range(256, 256 + len(shown))):
            problems.append('slide ids %s for %d pages' % (ids[:5], len(shown)))
        slides = [n for n in z.namelist() if re.fullmatch(r'ppt/slides/slide\d+\.xml', n)]
        if len(slides) != len(shown):
            problems.append('%d slides for %d pages' % (len(slides), len(shown)))
elif kind == 'html':
    r = run('xmllint', '--html', '--noout', path) if shutil.which('xmllint') else None
    if r and (r.returncode != 0 or r.stderr.strip()):
        problems.append('xmllint --html: ' + r.stderr.decode()[:300])
elif kind == 'rtf':
    data = open(path, 'rb').read()
    if not data.startswith(b'{\\rtf1'):
        problems.append('no RTF header')
    # unrtf writes the pictures it meets into its working folder.
    with tempfile.TemporaryDirectory() as tmp:
        if shutil.which('unrtf') and subprocess.run(['unrtf', '--text', os.path.abspath(path)], cwd=tmp,
                                                    capture_output=True).returncode != 0:
            problems.append('unrtf --text fails')
elif kind == 'md':
    open(path, 'rb').read().decode('utf-8')
else:
    problems.append('unknown kind ' + kind)

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
