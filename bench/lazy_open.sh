#!/usr/bin/env bash
# Whole-command timings of `info` and `render --page 1` against pdfinfo and
# `mutool draw` of the same page, with peak memory, on GeoTopo (117 pages), a
# book-like file of 352 pages (GeoTopo three times and its first page) and
# files of 5,000 and 50,000 pages (the corpus's four-page file repeated):
#   bench/lazy_open.sh [QUARN_CLI] [RUNS]
# Each line gives the medians of interleaved paired runs and of the per-pair
# ratios, then the peak resident memory of one run of each.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-9}
corpus=${QUARN_CORPUS:-/work/shared/corpus/sample-files}
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
four=$corpus/004-pdflatex-4-pages/pdflatex-4-pages.pdf
[ -x "$cli" ] || { echo "bench/lazy_open.sh: $cli is not an executable" >&2; exit 2; }
for f in "$geo" "$four"; do [ -f "$f" ] || { echo "bench/lazy_open.sh: $f is missing (set QUARN_CORPUS)" >&2; exit 2; }; done
for tool in qpdf pdfinfo mutool; do
  command -v "$tool" >/dev/null || { echo "bench/lazy_open.sh: $tool is not installed" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench/lazy_open.sh: /usr/bin/time is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The generated files: pages repeated by qpdf share their content and
# resources, so the files grow with their page dictionaries.
cp "$geo" "$work/geo.pdf"
qpdf --empty --pages "$geo" "$geo" "$geo" "$geo" 1 -- "$work/book352.pdf"
args=()
for ((i = 0; i < 1250; i++)); do args+=("$four"); done
qpdf --empty --pages "${args[@]}" -- "$work/p5000.pdf"
args=()
for ((i = 0; i < 10; i++)); do args+=("$work/p5000.pdf"); done
qpdf --empty --pages "${args[@]}" -- "$work/p50000.pdf"

# Microseconds of one run, output thrown away.
micros() {
  local s e
  s=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  e=$(date +%s%N)
  echo $(((e - s) / 1000))
}
# Peak resident memory of one run, in KiB.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

paired() {
  local name=$1; shift
  local -a ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  "${ours[@]}" >/dev/null 2>&1 || { echo "$name: quarn-cli failed" >&2; "${ours[@]}" >&2 || true; return 1; }
  "${theirs[@]}" >/dev/null 2>&1 || { echo "$name: the peer failed" >&2; return 1; }
  local list=""
  for ((i = 0; i < runs; i++)); do
    list+="$(micros "${ours[@]}") $(micros "${theirs[@]}")"$'\n'
  done
  local mq mo
  mq=$(peak "${ours[@]}")
  mo=$(peak "${theirs[@]}")
  printf '%s' "$list" | awk -v name="$name" -v mq="$mq" -v mo="$mo" '
    { q[NR] = $1; o[NR] = $2; r[NR] = ($2 > 0 ? $1 / $2 : 0) }
    function med(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END { n = NR; printf "%-16s quarn %8.1f ms %7.1f MiB  peer %8.1f ms %7.1f MiB  time %.2fx  memory %.2fx\n",
          name, med(q, n) / 1000, mq / 1024, med(o, n) / 1000, mo / 1024, med(r, n), (mo > 0 ? mq / mo : 0) }'
}

echo "info vs pdfinfo; render --page 1 at 96 dpi vs mutool draw -r 96 (median of $runs paired runs)"
for f in geo book352 p5000 p50000; do
  paired "info $f" "$cli" info "$work/$f.pdf" -- pdfinfo "$work/$f.pdf"
done
for f in geo book352 p5000 p50000; do
  paired "render $f" "$cli" render "$work/$f.pdf" --page 1 --dpi 96 --out "$work/q.png" \
    -- mutool draw -q -r 96 -o "$work/m.png" "$work/$f.pdf" 1
done
