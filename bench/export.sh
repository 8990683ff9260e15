#!/usr/bin/env bash
# Whole-command timings of the exports against their public peers:
#   bench/export.sh [QUARN_CLI] [RUNS]
# docx: doc_export_office of GeoTopo to .docx (quarn-cli run, opening the
# file included) / `pdftotext -layout`, and / `soffice --headless
# --infilter=writer_pdf_import --convert-to docx` when soffice is installed;
# images: doc_export_images of GeoTopo at 150 dpi as PNG on the workers the
# tool picks / `pdftoppm -r 150 -png` (one worker: bench_export's
# BM_PageImages/1);
# extract: doc_export_all_images of the corpus's CMYK image file /
# `pdfimages -png` (GeoTopo's JPEGs sit inside a second filter, which
# extraction declines).
# Paired runs, alternating the two commands, each after the outputs are
# removed (untimed: quarn-cli never replaces a file); the median of each and
# of the per-pair ratios.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-7}
corpus=${QUARN_CORPUS_DIR:-/work/shared/corpus}/sample-files
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
cmyk=$corpus/023-cmyk-image/cmyk-image.pdf
[ -x "$cli" ] || { echo "bench/export.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$geo" ] && [ -f "$cmyk" ] || { echo "bench/export.sh: the corpus is missing ($corpus)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$geo" "$work/geo.pdf"
cp "$cmyk" "$work/cmyk.pdf"
script() {  # NAME FILE TOOL ARGS-JSON: a run script that opens $work/FILE first
  printf '[{"tool":"doc_open","args":{"path":"%s"}},{"tool":"%s","args":%s}]\n' "$2" "$3" "$4" >"$work/$1.json"
}
script docx geo.pdf doc_export_office '{"doc":1,"path":"q/geo.docx"}'
script images geo.pdf doc_export_images '{"doc":1,"folder":"q","dpi":150,"format":"png"}'
script extract cmyk.pdf doc_export_all_images '{"doc":1,"folder":"q"}'

clean() { rm -rf "$work/q" "$work/o"; mkdir -p "$work/q" "$work/o"; }
# shellcheck source=paired.sh
. "$here/paired.sh"

echo "== GeoTopo to DOCX (goal: within 3x pdftotext -layout, faster than soffice)"
peer_label=pdftotext
paired docx "$cli" run --script "$work/docx.json" --root "$work" -- pdftotext -layout "$work/geo.pdf" "$work/o/t.txt"
if command -v soffice >/dev/null; then
  peer_label=soffice
  paired docx "$cli" run --script "$work/docx.json" --root "$work" \
    -- soffice --headless --infilter=writer_pdf_import --convert-to docx --outdir "$work/o" "$work/geo.pdf"
else
  echo "docx       soffice is not installed: not compared"
fi
echo "== GeoTopo page images at 150 dpi, PNG, the tool's workers (goal on one worker: within 1.2x pdftoppm)"
peer_label=pdftoppm
paired images "$cli" run --script "$work/images.json" --root "$work" -- pdftoppm -r 150 -png "$work/geo.pdf" "$work/o/p"
echo "== embedded images of the CMYK file (goal: within 1.5x pdfimages -png)"
peer_label=pdfimages
paired extract "$cli" run --script "$work/extract.json" --root "$work" -- pdfimages -png "$work/cmyk.pdf" "$work/o/e"
