#!/usr/bin/env bash
# Whole-file `quarn-cli text` against `mutool draw -F txt` on GeoTopo
# (117 pages), on a 350-page book put together from corpus text pages
# (GeoTopo three times over with the multicolumn and four-page articles
# between), on a 352-page book of GeoTopo three times over and its first
# page (every font and shading shared by three pages or more) and on GeoTopo
# thirteen times over (1,521 pages: a long file, where what each worker
# loads for itself is a small share): wall time and
# CPU time (user + system) of each, the median of interleaved paired runs
# and of the per-pair ratios.
#   bench/text_speed.sh [QUARN_CLI] [RUNS]
# Goals: wall at most 0.85x mutool's, CPU at most 1.2x. Then text_find over
# GeoTopo through `run --script`: cold (a new session opens the file and
# reads every page; the open alone is taken off) and warm (the page texts
# kept), to hold against an earlier build's figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-9}
corpus=${QUARN_CORPUS:-/work/shared/corpus}/sample-files
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
multi=$corpus/026-latex-multicolumn/multicolumn.pdf
four=$corpus/004-pdflatex-4-pages/pdflatex-4-pages.pdf
[ -x "$cli" ] || { echo "bench/text_speed.sh: $cli is not an executable" >&2; exit 2; }
for f in "$geo" "$multi" "$four"; do
  [ -f "$f" ] || { echo "bench/text_speed.sh: $f is missing (set QUARN_CORPUS)" >&2; exit 2; }
done
command -v mutool >/dev/null || { echo "bench/text_speed.sh: mutool is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$geo" "$work/geo.pdf"
qpdf --empty --pages "$geo" 1-z "$multi" 1-z "$geo" 1-z "$four" 1-z "$geo" 1-109 -- "$work/book.pdf"
pages=$(qpdf --show-npages "$work/book.pdf")
[ "$pages" = 350 ] || { echo "bench/text_speed.sh: the book has $pages pages, not 350" >&2; exit 2; }
qpdf --empty --pages "$geo" "$geo" "$geo" "$geo" 1 -- "$work/book352.pdf"
pages=$(qpdf --show-npages "$work/book352.pdf")
[ "$pages" = 352 ] || { echo "bench/text_speed.sh: the second book has $pages pages, not 352" >&2; exit 2; }
long_pages=()
for ((i = 0; i < 13; i++)); do long_pages+=("$geo" 1-z); done
qpdf --empty --pages "${long_pages[@]}" -- "$work/long.pdf"
pages=$(qpdf --show-npages "$work/long.pdf")
[ "$pages" = 1521 ] || { echo "bench/text_speed.sh: the long file has $pages pages, not 1521" >&2; exit 2; }

# One timed run: "wall cpu" in seconds, to the millisecond (the shell's own
# timer: /usr/bin/time rounds to 10 ms, 2% of the book's time); the
# command's own failure fails the bench.
timed() {
  local spent
  if ! spent=$( { TIMEFORMAT='%3R %3U %3S'; time "$@" >/dev/null 2>"$work/err"; } 2>&1 ); then
    echo "failed: $*" >&2
    cat "$work/err" >&2
    return 1
  fi
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' <<<"$spent"
}

bench() {
  local name=$1 pdf=$2 list="" a b
  # One untimed run of each warms the page cache and checks both read the file.
  timed "$cli" text "$pdf" >/dev/null
  timed mutool draw -q -F txt -o /dev/null "$pdf" >/dev/null
  for ((i = 0; i < runs; i++)); do
    a=$(timed "$cli" text "$pdf")
    b=$(timed mutool draw -q -F txt -o /dev/null "$pdf")
    list+="$a $b"$'\n'
  done
  printf '%s' "$list" | awk -v name="$name" '
    function med(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { qw[NR] = $1; qc[NR] = $2; mw[NR] = $3; mc[NR] = $4
      rw[NR] = $3 > 0 ? $1 / $3 : 0; rc[NR] = $4 > 0 ? $2 / $4 : 0 }
    END {
      n = NR
      printf "%-8s wall %.3fs vs %.3fs  %.2fx (goal 0.85x)   cpu %.3fs vs %.3fs  %.2fx (goal 1.2x)\n",
        name, med(qw, n), med(mw, n), med(rw, n), med(qc, n), med(mc, n), med(rc, n)
    }'
}

echo "quarn-cli text vs mutool draw -F txt, median of $runs paired runs ($(nproc) cores)"
bench geotopo "$work/geo.pdf"
bench book350 "$work/book.pdf"
bench book352 "$work/book352.pdf"
bench long1521 "$work/long.pdf"

# text_find: scripts of the open alone, the open and one find, the open and
# 21 finds; cold = one find less the open, warm = the 20 further finds / 20.
find='{"tool": "text_find", "args": {"doc": 1, "query": "Topologie", "limit": 100000}}'
open_call='{"tool": "doc_open", "args": {"path": "'"$work/geo.pdf"'"}}'
echo "[$open_call]" >"$work/open.json"
echo "[$open_call, $find]" >"$work/cold.json"
{ printf '[%s' "$open_call"; for ((i = 0; i < 21; i++)); do printf ', %s' "$find"; done; echo ']'; } >"$work/warm.json"
"$cli" run --script "$work/warm.json" >/dev/null || { echo "text_find: the script failed" >&2; exit 1; }
list=""
for ((i = 0; i < runs; i++)); do
  for s in open cold warm; do
    t0=$(date +%s%N); "$cli" run --script "$work/$s.json" >/dev/null 2>&1; t1=$(date +%s%N)
    list+="$s $(( (t1 - t0) / 1000 ))"$'\n'
  done
done
printf '%s' "$list" | awk '
  function med(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  $1 == "open" { o[++no] = $2 } $1 == "cold" { c[++nc] = $2 } $1 == "warm" { w[++nw] = $2 }
  END {
    mo = med(o, no); mc = med(c, nc); mw = med(w, nw)
    printf "text_find geotopo  cold %.1f ms  warm %.2f ms a call\n", (mc - mo) / 1000, (mw - mc) / 20000
  }'
