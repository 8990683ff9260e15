#!/usr/bin/env bash
# Whole-command timings of doc_print writing the print-ready PDF against
# public tools, through bench/compare:
#   bench/print_speed.sh [QUARN_CLI] [RUNS]
# 2-up: GeoTopo two pages a sheet / `pdfjam --nup 2x1` (skipped when pdfjam
#   is not installed); goal 1x.
# poster: GeoTopo at 200 % in tiles / `mutool poster -x 2 -y 2`; goal 1x.
# sheets: a generated 10,000-page file read, planned and written one page a
#   sheet / `qpdf --check` of that file; goal 1x.
# image: five GeoTopo pages printed as images at 300 dpi / `pdftoppm -r 300
#   -png` and `img2pdf` of the same pages; goal 1x.
# Every output is removed before each run: doc_print never replaces a file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-5}
geo=${QUARN_GEOTOPO:-/work/shared/corpus/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf}
[ -x "$cli" ] || { echo "bench/print_speed.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$geo" ] || { echo "bench/print_speed.sh: $geo is missing (set QUARN_GEOTOPO)" >&2; exit 2; }
for tool in mutool qpdf pdftoppm img2pdf; do
  command -v "$tool" >/dev/null || { echo "bench/print_speed.sh: $tool is not installed" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$geo" "$work/geo.pdf"
python3 - "$work/many.pdf" 10000 <<'PY'
import sys
n = int(sys.argv[2])
content = b"BT /F1 24 Tf 72 700 Td (Page) Tj ET"
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
        3: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
kids = []
for i in range(n):
    num = 5 + i
    kids.append(b"%d 0 R" % num)
    objs[num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R"
                 b" /Resources << /Font << /F1 4 0 R >> >> >>")
objs[2] = b"<< /Type /Pages /Count %d /Kids [" % n + b" ".join(kids) + b"] >>"
out = bytearray(b"%PDF-1.7\n")
offsets = {}
for num in sorted(objs):
    offsets[num] = len(out)
    out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
xref = len(out)
size = max(objs) + 1
out += b"xref\n0 %d\n0000000000 65535 f \n" % size
for num in range(1, size):
    out += b"%010d 00000 n \n" % offsets[num]
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
open(sys.argv[1], "wb").write(out)
PY

script() {  # NAME INPUT ARGS-JSON
  echo "[{\"tool\": \"doc_open\", \"args\": {\"path\": \"$2\"}}, {\"tool\": \"doc_print\", \"args\": {\"doc\": 1, \"path\": \"$work/$1-out.pdf\", $3}}]" >"$work/$1.json"
}
script nup "$work/geo.pdf" '"layout": "multiple", "per_sheet": 2'
script poster "$work/geo.pdf" '"layout": "poster", "scale": 200, "overlap": 0'
script sheets "$work/many.pdf" '"layout": "actual"'
script image "$work/geo.pdf" '"pages": "1-5", "as_image": true, "dpi": 300'

# bench/compare ignores a command's failure, so each script runs once first
# and must write its file.
for s in nup poster sheets image; do
  rm -f "$work/$s-out.pdf"
  "$cli" run --script "$work/$s.json" >"$work/$s.log" 2>&1 || { echo "$s: the script failed" >&2; cat "$work/$s.log" >&2; exit 1; }
  qpdf --check "$work/$s-out.pdf" >/dev/null || { echo "$s: qpdf --check refused the output" >&2; exit 1; }
done

if command -v pdfjam >/dev/null; then
  echo "== doc_print 2 per sheet (goal 1x pdfjam --nup 2x1)"
  "$here/compare" -n "$runs" -- bash -c "rm -f '$work/nup-out.pdf' && '$cli' run --script '$work/nup.json'" \
    -- pdfjam --nup 2x1 --landscape --outfile "$work/jam.pdf" "$work/geo.pdf"
else
  echo "== doc_print 2 per sheet: pdfjam is not installed, skipped"
fi
echo "== doc_print poster at 200 % (goal 1x mutool poster -x 2 -y 2)"
"$here/compare" -n "$runs" -- bash -c "rm -f '$work/poster-out.pdf' && '$cli' run --script '$work/poster.json'" \
  -- mutool poster -x 2 -y 2 "$work/geo.pdf" "$work/mutool-poster.pdf"
echo "== doc_print of 10,000 sheets (goal 1x qpdf --check of the file)"
"$here/compare" -n "$runs" -- bash -c "rm -f '$work/sheets-out.pdf' && '$cli' run --script '$work/sheets.json'" \
  -- qpdf --check "$work/many.pdf"
echo "== doc_print as images at 300 dpi, 5 pages (goal 1x pdftoppm -r 300 and img2pdf)"
"$here/compare" -n "$(( runs < 3 ? runs : 3 ))" -- bash -c "rm -f '$work/image-out.pdf' && '$cli' run --script '$work/image.json'" \
  -- bash -c 'rm -f "$0"/p-*.png; pdftoppm -r 300 -f 1 -l 5 -png "$0/geo.pdf" "$0/p" && img2pdf "$0"/p-*.png -o "$0/img.pdf"' "$work"
