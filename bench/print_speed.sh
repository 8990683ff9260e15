#!/usr/bin/env bash
# Whole-command timings of doc_print writing the print-ready PDF against
# public tools:
#   bench/print_speed.sh [QUARN_CLI] [RUNS]
# On GeoTopo and on a generated 2,000-page file (bench/organize_inputs.py's
# big.pdf):
# 2-up: two pages a sheet / `pdfjam --nup 2x1 --landscape` (skipped when
#   pdfjam is not installed); goal 1x.
# poster: each page at 200 % in tiles on Letter, which makes 3 x 3 tiles of
#   either file / `mutool poster -x 3 -y 3`, the same number of sheets;
#   goal 1x.
# sheets: a generated 10,000-page file read, planned and written one page a
#   sheet / `qpdf --check` of that file; goal 1x. Through doc_print the
#   time includes doc_open's checks of the file; bench_print_pdf (run when
#   it is built beside the CLI) times the print library alone.
# image: five GeoTopo pages printed as images at 300 dpi / `pdftoppm -r 300
#   -png` and `img2pdf` of the same pages; goal 1x.
# Paired runs (bench/paired.sh): the two commands alternate, each after the
# outputs are removed, untimed (doc_print never replaces a file); the
# median of each and of the per-pair ratios. pdfjam runs LaTeX, half a
# minute on the 2,000 pages: that row has at most 3 pairs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-5}
geo=${QUARN_GEOTOPO:-/work/shared/corpus/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf}
[ -x "$cli" ] || { echo "bench/print_speed.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$geo" ] || { echo "bench/print_speed.sh: $geo is missing (set QUARN_GEOTOPO)" >&2; exit 2; }
for tool in mutool qpdf pdftoppm img2pdf pdfinfo; do
  command -v "$tool" >/dev/null || { echo "bench/print_speed.sh: $tool is not installed" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$geo" "$work/geo.pdf"
python3 "$here/organize_inputs.py" "$work"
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
script nup2k "$work/big.pdf" '"layout": "multiple", "per_sheet": 2'
script poster "$work/geo.pdf" '"layout": "poster", "scale": 200, "overlap": 0'
script poster2k "$work/big.pdf" '"layout": "poster", "scale": 200, "overlap": 0'
script sheets "$work/many.pdf" '"layout": "actual"'
script image "$work/geo.pdf" '"pages": "1-5", "as_image": true, "dpi": 300'

# Each script runs once first: it must write a file qpdf accepts, the
# posters as many sheets as mutool's.
for s in nup nup2k poster poster2k sheets image; do
  rm -f "$work/$s-out.pdf"
  "$cli" run --script "$work/$s.json" >"$work/$s.log" 2>&1 || { echo "$s: the script failed" >&2; cat "$work/$s.log" >&2; exit 1; }
  qpdf --check "$work/$s-out.pdf" >/dev/null || { echo "$s: qpdf --check refused the output" >&2; exit 1; }
done
for s in poster:geo poster2k:big; do
  mutool poster -x 3 -y 3 "$work/${s#*:}.pdf" "$work/tiles.pdf"
  ours=$(pdfinfo "$work/${s%%:*}-out.pdf" | awk '/^Pages:/ {print $2}')
  theirs=$(pdfinfo "$work/tiles.pdf" | awk '/^Pages:/ {print $2}')
  [ "$ours" = "$theirs" ] || { echo "${s%%:*}: $ours sheets, mutool poster $theirs" >&2; exit 1; }
done

clean() { rm -f "$work"/*-out.pdf "$work/jam.pdf" "$work/tiles.pdf" "$work/img.pdf" "$work"/p-*.png; }
# shellcheck source=paired.sh
. "$here/paired.sh"
print_run() { "$cli" run --script "$work/$1.json"; }

if command -v pdfjam >/dev/null; then
  echo "== doc_print 2 per sheet (goal 1x pdfjam --nup 2x1)"
  peer_label=pdfjam
  paired 2-up print_run nup -- pdfjam --nup 2x1 --landscape --outfile "$work/jam.pdf" "$work/geo.pdf"
  runs_saved=$runs; runs=$(( runs < 3 ? runs : 3 ))
  paired 2-up-2k print_run nup2k -- pdfjam --nup 2x1 --landscape --outfile "$work/jam.pdf" "$work/big.pdf"
  runs=$runs_saved
else
  echo "== doc_print 2 per sheet: pdfjam is not installed, skipped"
fi
echo "== doc_print poster at 200 % (goal 1x mutool poster -x 3 -y 3)"
peer_label=mutool
paired poster print_run poster -- mutool poster -x 3 -y 3 "$work/geo.pdf" "$work/tiles.pdf"
paired poster-2k print_run poster2k -- mutool poster -x 3 -y 3 "$work/big.pdf" "$work/tiles.pdf"
echo "== doc_print of 10,000 sheets (goal 1x qpdf --check of the file)"
peer_label=qpdf
paired sheets print_run sheets -- qpdf --check "$work/many.pdf"
library=$(dirname "$(dirname "$(dirname "$cli")")")/bench/bench_print_pdf
if [ -x "$library" ]; then
  "$library" 2>/dev/null | awk '/^Sheets10000/ { for (i = 1; i <= NF; i++) if ($i ~ /^median_ms=/) { sub("median_ms=", "", $i); print "sheets (print library alone, bench_print_pdf): " $i " ms" } }'
else
  echo "sheets (print library alone): $library is not built, skipped"
fi
echo "== doc_print as images at 300 dpi, 5 pages (goal 1x pdftoppm -r 300 and img2pdf)"
peer_label=pdftoppm+img2pdf
runs_saved=$runs; runs=$(( runs < 3 ? runs : 3 ))
paired image print_run image \
  -- bash -c 'pdftoppm -r 300 -f 1 -l 5 -png "$0/geo.pdf" "$0/p" && img2pdf "$0"/p-*.png -o "$0/img.pdf"' "$work"
runs=$runs_saved
