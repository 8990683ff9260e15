#!/usr/bin/env bash
# Whole-command timings and peak memory of recognising scanned pages into a
# searchable PDF (`batch --steps ocr`, English, 300 dpi) against tesseract
# making a PDF of the same pictures: one page (page 1 of the corpus's
# four-page file) and twenty (GeoTopo's pages 11 to 30), each rendered in
# grey at 300 dpi and made into a scanned PDF with img2pdf:
#   bench/ocr_speed.sh [QUARN_CLI] [RUNS]
# Each line gives the medians of interleaved paired runs (bench/paired.sh),
# the per-pair time ratio, and the memory ratio. With QUARN_OCR_WORDS set to
# a folder, the text of each searchable PDF is left there (one.txt,
# twenty.txt), to compare the words of two builds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-5}
corpus=${QUARN_CORPUS:-/work/shared/corpus/sample-files}
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
four=$corpus/004-pdflatex-4-pages/pdflatex-4-pages.pdf
[ -x "$cli" ] || { echo "bench/ocr_speed.sh: $cli is not an executable" >&2; exit 2; }
for f in "$geo" "$four"; do [ -f "$f" ] || { echo "bench/ocr_speed.sh: $f is missing (set QUARN_CORPUS)" >&2; exit 2; }; done
for tool in pdftoppm img2pdf tesseract; do
  command -v "$tool" >/dev/null || { echo "bench/ocr_speed.sh: $tool is not installed" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench/ocr_speed.sh: /usr/bin/time is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pdftoppm -r 300 -gray -f 1 -l 1 "$four" "$work/one"
pdftoppm -r 300 -gray -f 11 -l 30 "$geo" "$work/twenty"
(cd "$work" && ls one-*.pgm >one.txt && ls twenty-*.pgm >twenty.txt)
img2pdf -s 300dpi "$work"/one-*.pgm -o "$work/one.pdf"
img2pdf -s 300dpi "$work"/twenty-*.pgm -o "$work/twenty.pdf"

clean() { rm -rf "$work/q" "$work/t.pdf"; }
peer_label=tesseract
# shellcheck source=paired.sh
. "$here/paired.sh"

echo "batch --steps ocr (300 dpi, en) vs tesseract ... pdf (time: median of $runs paired runs); load: $(uptime | sed 's/.*load average: //')"
cd "$work"
for f in one twenty; do
  measure "ocr-$f" "$cli" batch "$work/$f.pdf" --steps ocr --out-dir "$work/q" --dpi 300 --language en \
    -- tesseract "$work/$f.txt" "$work/t" pdf
done
if [ -n "${QUARN_OCR_WORDS:-}" ]; then
  mkdir -p "$QUARN_OCR_WORDS"
  for f in one twenty; do
    clean
    "$cli" batch "$work/$f.pdf" --steps ocr --out-dir "$work/q" --dpi 300 --language en >/dev/null
    "$cli" text "$work/q/$f.pdf" >"$QUARN_OCR_WORDS/$f.txt"
  done
  echo "words: $QUARN_OCR_WORDS/one.txt, $QUARN_OCR_WORDS/twenty.txt"
fi
