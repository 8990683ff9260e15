"""Checks an office export against pdftotext: the package opens, every XML
part parses, and the words read back in order. Prints the share of the
reference words found in order (a longest common subsequence) and exits
non-zero when the package is damaged.

usage: office_words.py EXPORT REFERENCE.txt
"""
import html
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

path, reference = sys.argv[1], sys.argv[2]


def xml_text(data, keep):
    root = ET.fromstring(data)
    out = []
    for el in root.iter():
        tag = el.tag.split('}')[-1]
        if tag in keep and el.text:
            out.append(el.text)
        if tag in ('p', 'tc', 'table-cell') :
            out.append(' ')
    return ' '.join(out)


def package_text(names, keep):
    z = zipfile.ZipFile(path)
    assert z.testzip() is None, 'bad CRC'
    for n in z.namelist():
        if n.endswith('.xml') or n.endswith('.rels'):
            ET.fromstring(z.read(n))
    return ' '.join(xml_text(z.read(n), keep) for n in names(z.namelist()))


if path.endswith('.docx'):
    text = package_text(lambda ns: ['word/document.xml'], {'t'})
elif path.endswith('.odt'):
    z = zipfile.ZipFile(path)
    assert z.namelist()[0] == 'mimetype' and z.getinfo('mimetype').compress_type == 0
    root = ET.fromstring(z.read('content.xml'))
    text = ' '.join(t for t in root.find('.//{urn:oasis:names:tc:opendocument:xmlns:office:1.0}text').itertext())
    package_text(lambda ns: [], set())
elif path.endswith('.pptx'):
    def slides(ns):
        s = [n for n in ns if re.fullmatch(r'ppt/slides/slide\d+\.xml', n)]
        return sorted(s, key=lambda n: int(re.search(r'(\d+)', n).group(1)))
    text = package_text(slides, {'t'})
elif path.endswith('.html'):
    raw = open(path, encoding='utf-8').read()
    raw = re.sub(r'<(style|title)>.*?</\1>', ' ', raw, flags=re.S)
    text = html.unescape(re.sub(r'<[^>]+>', ' ', raw))
elif path.endswith('.md'):
    raw = open(path, encoding='utf-8').read()
    raw = re.sub(r'</?(strong|em)>', '', raw)
    raw = re.sub(r'\\(.)', r'\1', raw.replace('***', '').replace('**', '').replace('| --- ', ''))
    text = re.sub(r'(?m)^(#+ |---$)', ' ', raw).replace('|', ' ')
else:
    raise SystemExit('unknown kind ' + path)


def words(s):
    return [w for w in re.split(r'\s+', s) if w]


got, want = words(text), words(open(reference, encoding='utf-8', errors='replace').read())
# Longest common subsequence of the two word lists, by rows.
prev = [0] * (len(got) + 1)
for w in want:
    cur = [0]
    for j, g in enumerate(got):
        cur.append(prev[j] + 1 if w == g else max(prev[j + 1], cur[j]))
    prev = cur
share = prev[-1] / len(want) if want else 1.0
print(f'{share:.4f} {len(want)} {len(got)}')
