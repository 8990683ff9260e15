#!/usr/bin/env bash
# Whole-command timings of `info` against pdfinfo and of `render --page 1`
# against `mutool draw` of the same page, with the peak resident memory of
# one run of each, on the corpus's four-page file, GeoTopo (117 pages), a
# 352-page book (GeoTopo three times and its first page) and
# files of 5,000 and 50,000 pages made from the four-page file, and
# `render --page 1` of the 50,000 pages after a page whose comments and form
# field have no appearance (c50000):
#   bench/info_render.sh [QUARN_CLI] [RUNS]
# Each line gives the medians of interleaved paired runs (bench/paired.sh),
# the per-pair time ratio, and the memory ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-9}
corpus=${QUARN_CORPUS:-/work/shared/corpus/sample-files}
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
four=$corpus/004-pdflatex-4-pages/pdflatex-4-pages.pdf
[ -x "$cli" ] || { echo "bench/info_render.sh: $cli is not an executable" >&2; exit 2; }
for f in "$geo" "$four"; do [ -f "$f" ] || { echo "bench/info_render.sh: $f is missing (set QUARN_CORPUS)" >&2; exit 2; }; done
for tool in qpdf pdfinfo mutool python3; do
  command -v "$tool" >/dev/null || { echo "bench/info_render.sh: $tool is not installed" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench/info_render.sh: /usr/bin/time is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pages repeated by qpdf share their content and resources, so the files
# grow with their page dictionaries: what opening them costs is the
# cross-reference table and the page tree.
cp "$four" "$work/p4.pdf"
cp "$geo" "$work/geo.pdf"
qpdf --empty --pages "$geo" "$geo" "$geo" "$geo" 1 -- "$work/book352.pdf"
args=()
for ((i = 0; i < 1250; i++)); do args+=("$four"); done
qpdf --empty --pages "${args[@]}" -- "$work/p5000.pdf"
args=()
for ((i = 0; i < 10; i++)); do args+=("$work/p5000.pdf"); done
qpdf --empty --pages "${args[@]}" -- "$work/p50000.pdf"

# The 50,000-page file after a first page whose comments and form field
# have no appearance: drawing it costs the generated appearances too.
python3 "$here/comments_page.py" "$work/comments.pdf"
qpdf --empty --pages "$work/comments.pdf" "$work/p50000.pdf" -- "$work/c50000.pdf"

clean() { rm -f "$work/q.png" "$work/m.png"; }
peer_label=peer
# shellcheck source=paired.sh
. "$here/paired.sh"

echo "info vs pdfinfo; render --page 1 at 96 dpi vs mutool draw -r 96 (time: median of $runs paired runs)"
for f in p4 geo book352 p5000 p50000; do
  measure "info-$f" "$cli" info "$work/$f.pdf" -- pdfinfo "$work/$f.pdf"
done
for f in p4 geo book352 p5000 p50000 c50000; do
  measure "render-$f" "$cli" render "$work/$f.pdf" --page 1 --dpi 96 --out "$work/q.png" \
    -- mutool draw -q -r 96 -o "$work/m.png" "$work/$f.pdf" 1
done
