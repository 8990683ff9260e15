#!/usr/bin/env bash
# Every page of GeoTopo (117 pages) and of a 352-page book (GeoTopo three
# times and its first page) as PNG at 150 dpi, `doc_export_images` through
# `run --script` against `mutool draw -r 150`, both held to the same 2, 4,
# 8 and all processors (taskset): per pair of runs the ratios of wall time,
# of processor time (user + system) and of peak resident memory, and their
# medians against the goals (at most 0.2x mutool's wall time, 1.0x its
# processor time and 1.5x its memory).
#   bench/render_all.sh [QUARN_CLI] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-3}
corpus=${QUARN_CORPUS:-/work/shared/corpus/sample-files}
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
[ -x "$cli" ] || { echo "bench/render_all.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$geo" ] || { echo "bench/render_all.sh: $geo is missing (set QUARN_CORPUS)" >&2; exit 2; }
for tool in qpdf mutool taskset nproc /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/render_all.sh: $tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$geo" "$work/geo.pdf"
qpdf --empty --pages "$geo" "$geo" "$geo" "$geo" 1 -- "$work/book.pdf"
all=$(nproc --all)

# One timed run: "wall cpu kib", its outputs removed first.
measure() {
  rm -rf "$work/q" "$work/m"
  mkdir -p "$work/m"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    echo "bench/render_all.sh: failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

echo "page images at 150 dpi vs mutool draw -r 150 (medians of $runs paired runs; goals: wall <= 0.20x, cpu <= 1.00x, memory <= 1.50x)"
for f in geo book; do
  cat >"$work/export.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$work/$f.pdf"}},
 {"tool": "doc_export_images", "args": {"doc": 1, "folder": "$work/q", "dpi": 150}}]
JSON
  for cpus in 2 4 8 "$all"; do
    [ "$cpus" -le "$all" ] || continue
    set=0-$((cpus - 1))
    : >"$work/pairs"
    for _ in $(seq "$runs"); do
      q=$(measure taskset -c "$set" "$cli" run --script "$work/export.json")
      m=$(measure taskset -c "$set" mutool draw -q -r 150 -o "$work/m/page%d.png" "$work/$f.pdf")
      echo "$q $m" >>"$work/pairs"
    done
    awk -v name="$f" -v cpus="$cpus" '
      function med(a, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
      { qw[NR] = $1; qc[NR] = $2; qm[NR] = $3; mw[NR] = $4; mc[NR] = $5; mm[NR] = $6
        rw[NR] = $1 / ($4 > 0 ? $4 : 1); rc[NR] = $2 / ($5 > 0 ? $5 : 1); rm[NR] = $3 / ($6 > 0 ? $6 : 1) }
      END {
        n = NR; w = med(rw, n); c = med(rc, n); m = med(rm, n)
        printf "%-4s %2d cpus: quarn %.2f s %.2f cpu-s %.0f MiB, mutool %.2f s %.2f cpu-s %.0f MiB: wall %.2fx%s cpu %.2fx%s memory %.2fx%s\n",
          name, cpus, med(qw, n), med(qc, n), med(qm, n) / 1024, med(mw, n), med(mc, n), med(mm, n) / 1024,
          w, (w <= 0.2 ? "" : " (over)"), c, (c <= 1.0 ? "" : " (over)"), m, (m <= 1.5 ? "" : " (over)") }' "$work/pairs"
  done
done
