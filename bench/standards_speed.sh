#!/usr/bin/env bash
# Whole-command timings of the PDF/A, comparison and print tools on GeoTopo
# (117 pages) against public tools, through bench/compare:
#   bench/standards_speed.sh [QUARN_CLI] [RUNS]
# verify: open and pdfa_verify (run --script) / `qpdf --json`; goal 0.5x.
# compare: open both and doc_compare, words only / pdftotext of each and
# diff; goal 1.2x.
# print: open and print_readiness / `pdfimages -list` and `pdfinfo -box`;
# goal 1x.
# visual: open both and doc_compare with visual (72 dpi) / pdftoppm -r 72 of
# each and ImageMagick `compare` of every page pair; goal 1x.
# The edited variant has a stamp laid over three pages.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-7}
geo=${QUARN_GEOTOPO:-/work/shared/corpus/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf}
[ -x "$cli" ] || { echo "bench/standards_speed.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$geo" ] || { echo "bench/standards_speed.sh: $geo is missing (set QUARN_GEOTOPO)" >&2; exit 2; }
command -v compare >/dev/null || { echo "bench/standards_speed.sh: ImageMagick compare is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$geo" "$work/geo.pdf"
python3 - "$work/stamp.pdf" <<'PY'
import sys
content = b"q BT /F1 48 Tf 0.5 g 1 0 0 1 120 420 Tm (REVISED COPY) Tj ET Q"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
out = bytearray(b"%PDF-1.7\n")
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
qpdf "$work/geo.pdf" --overlay "$work/stamp.pdf" --to=5,40,80 --repeat=1 -- "$work/edited.pdf"
pages=$(qpdf --show-npages "$work/geo.pdf")

open1='{"tool": "doc_open", "args": {"path": "'"$work/geo.pdf"'"}}'
open2='{"tool": "doc_open", "args": {"path": "'"$work/edited.pdf"'"}}'
echo "[$open1, {\"tool\": \"pdfa_verify\", \"args\": {\"doc\": 1}}]" >"$work/verify.json"
echo "[$open1, {\"tool\": \"print_readiness\", \"args\": {\"doc\": 1}}]" >"$work/print.json"
echo "[$open1, $open2, {\"tool\": \"doc_compare\", \"args\": {\"doc\": 2, \"other\": 1}}]" >"$work/compare.json"
echo "[$open1, $open2, {\"tool\": \"doc_compare\", \"args\": {\"doc\": 2, \"other\": 1, \"visual\": true}}]" >"$work/visual.json"

# bench/compare ignores a command's failure, so each script runs once first
# and must succeed, and the comparisons must find the stamps.
for s in verify print compare visual; do
  "$cli" run --script "$work/$s.json" >"$work/$s.out" 2>&1 || { echo "$s: the script failed" >&2; cat "$work/$s.out" >&2; exit 1; }
done
grep -q '"identical": *false' "$work/compare.out" || { echo "compare: the stamps were not found" >&2; exit 1; }
grep -q '"rect"' "$work/visual.out" || { echo "visual: no region was found" >&2; exit 1; }

echo "== pdfa_verify (goal 0.5x qpdf --json)"
"$here/compare" -n "$runs" -- "$cli" run --script "$work/verify.json" -- qpdf --json "$work/geo.pdf"
echo "== doc_compare, words (goal 1.2x two pdftotext and diff)"
"$here/compare" -n "$runs" -- "$cli" run --script "$work/compare.json" \
  -- bash -c 'pdftotext "$0/geo.pdf" "$0/a.txt" && pdftotext "$0/edited.pdf" "$0/b.txt"; diff "$0/a.txt" "$0/b.txt"' "$work"
echo "== print_readiness (goal 1x pdfimages -list and pdfinfo -box)"
"$here/compare" -n "$runs" -- "$cli" run --script "$work/print.json" \
  -- bash -c 'pdfimages -list "$0/geo.pdf" && pdfinfo -box "$0/geo.pdf"' "$work"
echo "== doc_compare, visual at 72 dpi (goal 1x two pdftoppm -r 72 and compare of each page)"
"$here/compare" -n "$(( runs < 3 ? runs : 3 ))" -- "$cli" run --script "$work/visual.json" \
  -- bash -c 'rm -f "$0"/[ab]-*.png; pdftoppm -r 72 -png "$0/geo.pdf" "$0/a" && pdftoppm -r 72 -png "$0/edited.pdf" "$0/b" &&
    for f in "$0"/a-*.png; do compare -metric AE "$f" "$0/b-${f#"$0"/a-}" "$0/d.png" 2>/dev/null || true; done' "$work"
