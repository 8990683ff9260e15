#!/usr/bin/env bash
# Listing 10,000 measurements and rendering 100 pages of comments without
# appearances, each against a public tool on the same generated file:
#   bench/measure_list.sh [BUILD_DIR]
# The benchmarks write their inputs into a scratch folder (QUARN_BENCH_OUT)
# and time the library; the tools are then timed on those files with
# bench/compare's median-of-runs, the command line standing where a quarn
# command would.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build/release}
for b in bench_measure bench_annot; do
  [ -x "$build/bench/$b" ] || { echo "bench/measure_list.sh: $build/bench/$b is not built (-DQUARN_BENCH=ON)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median_ms() {  # median wall time of 5 runs after one warm-up, in ms
  local -a times=()
  "$@" >/dev/null 2>&1
  for ((i = 0; i < 5; i++)); do
    local s e
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    times+=($(( (e - s) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p | awk '{printf "%.1f ms", $1 / 1000}'
}

echo "== list and CSV of 10,000 measurements on 100 pages"
QUARN_BENCH_OUT=$work "$build/bench/bench_measure" --benchmark_filter=ListAndCsv
echo "qpdf --json: $(median_ms qpdf --json "$work/measurements.pdf")  ($(stat -c %s "$work/measurements.pdf") bytes)"

echo "== display copy of 1,000 comments without appearances, 100 pages rendered at 72 dpi"
QUARN_BENCH_OUT=$work "$build/bench/bench_annot" --benchmark_filter=DisplayCopyAndRender
echo "mutool draw -r 72 (the file, drawing its own appearances): $(median_ms mutool draw -q -r 72 -F pnm -o /dev/null "$work/comments.pdf")"
echo "mutool draw -r 72 (our display copy): $(median_ms mutool draw -q -r 72 -F pnm -o /dev/null "$work/comments-display.pdf")"
