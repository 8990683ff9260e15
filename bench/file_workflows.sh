#!/usr/bin/env bash
# Whole-command timings of the file workflows against qpdf, and the memory
# of merging many form data files:
#   bench/file_workflows.sh [QUARN_CLI] [RUNS]
# split: a generated 1,000-page file into single pages / `qpdf
#   --split-pages`; goal 2x.
# extract: pages 1-10 of it / `qpdf --pages . 1-10`; goal 2x.
# insert: a 500-page file after its page 500, saved as a new file (doc_open,
#   page_insert_file, doc_save) / `qpdf --pages . 1-500 500.pdf . 501-z`;
#   goal 2x.
# merge: form_merge_data of 1,000 generated XFDF files of 20 fields, one of
#   them holding a 1 MB value; goal: the peak resident memory above that of
#   the same merge of one small file stays under twice the largest input
#   plus the table written.
# Paired runs (bench/paired.sh): the two commands alternate, each after the
# outputs are removed, untimed (quarn-cli never replaces a file); the
# median of each and of the per-pair ratios. The desktop's stall per file
# while merging is bench_merge_data's (run when it is built beside the CLI).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-7}
[ -x "$cli" ] || { echo "bench/file_workflows.sh: $cli is not an executable" >&2; exit 2; }
for tool in qpdf pdftotext; do
  command -v "$tool" >/dev/null || { echo "bench/file_workflows.sh: $tool is not installed" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/organize_inputs.py" "$work"
doc=$work/1000.pdf

clean() {
  rm -rf "$work/qs" "$work/os" "$work"/q?.pdf "$work"/o?.pdf "$work/table.csv" "$work/one.csv"
  mkdir -p "$work/qs" "$work/os"
}
peer_label=qpdf
# shellcheck source=paired.sh
. "$here/paired.sh"

echo "== split of 1,000 pages into single pages (goal 2x qpdf --split-pages)"
paired split "$cli" split "$doc" --every 1 --out-dir "$work/qs" \
  -- qpdf --split-pages "$doc" "$work/os/p.pdf"
clean
"$cli" split "$doc" --every 1 --out-dir "$work/qs" >/dev/null
parts=("$work"/qs/*.pdf)
[ ${#parts[@]} -eq 1000 ] || { echo "split: expected 1000 parts, found ${#parts[@]}" >&2; exit 1; }
last=$work/qs/1000-p1000.pdf
qpdf --check "$last" >/dev/null
[ "$(pdftotext "$last" - | head -1)" = "Page 1000 of the benchmark file" ] ||
  { echo "split: the last part is not page 1000" >&2; exit 1; }

echo "== extract pages 1-10 of 1,000 (goal 2x qpdf --pages)"
paired extract "$cli" extract "$doc" --pages 1-10 --out "$work/qe.pdf" \
  -- qpdf "$doc" --pages . 1-10 -- "$work/oe.pdf"

echo "== insert 500 pages into 1,000 (goal 2x qpdf --pages)"
cat >"$work/insert.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$doc"}},
 {"tool": "page_insert_file", "args": {"doc": 1, "path": "$work/500.pdf", "at": 501}},
 {"tool": "doc_save", "args": {"doc": 1, "path": "$work/qi.pdf"}}]
JSON
paired insert "$cli" run --script "$work/insert.json" \
  -- qpdf "$doc" --pages . 1-500 "$work/500.pdf" . 501-z -- "$work/oi.pdf"
clean
"$cli" run --script "$work/insert.json" >/dev/null
qpdf "$doc" --pages . 1-500 "$work/500.pdf" . 501-z -- "$work/oi.pdf"
qpdf --check "$work/qi.pdf" >/dev/null
for p in 1 500 501 1000 1001 1500; do
  [ "$(pdftotext -f $p -l $p "$work/qi.pdf" -)" = "$(pdftotext -f $p -l $p "$work/oi.pdf" -)" ] ||
    { echo "insert: page $p differs from qpdf's" >&2; exit 1; }
done

echo "== form_merge_data of 1,000 XFDF files (goal: peak memory under twice the largest input plus the table)"
mkdir -p "$work/xfdf"
python3 - "$work/xfdf" <<'PY'
import sys
for i in range(1000):
    fields = "".join('<field name="f%d"><value>value %d-%d</value></field>' % (j, i, j) for j in range(20))
    if i == 500:
        fields += '<field name="notes"><value>' + "x" * 1000000 + "</value></field>"
    with open("%s/d%04d.xfdf" % (sys.argv[1], i), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<xfdf xmlns="http://ns.adobe.com/xfdf/" '
                'xml:space="preserve"><fields>%s</fields></xfdf>\n' % fields)
PY
merge_script() {  # OUT.json CSV FILES...
  local out=$1 csv=$2; shift 2
  python3 -c 'import json, sys; print(json.dumps([{"tool": "form_merge_data", "args": {"paths": sys.argv[2:], "path": sys.argv[1]}}]))' \
    "$csv" "$@" >"$out"
}
xfdf=("$work"/xfdf/*.xfdf)
merge_script "$work/merge.json" "$work/table.csv" "${xfdf[@]}"
merge_script "$work/one.json" "$work/one.csv" "${xfdf[0]}"
peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
all=() base=()
for ((i = 0; i < runs; i++)); do
  clean; all+=("$(peak_kib "$cli" run --script "$work/merge.json")")
  clean; base+=("$(peak_kib "$cli" run --script "$work/one.json")")
done
clean
start=$(date +%s%N)
"$cli" run --script "$work/merge.json" >/dev/null
wall=$(( ($(date +%s%N) - start) / 1000000 ))
largest=$(stat -c %s "${xfdf[@]}" | sort -n | tail -1)
table=$(stat -c %s "$work/table.csv")
rows=$(($(wc -l <"$work/table.csv") - 1))
[ "$rows" -eq 1000 ] || { echo "merge: expected 1000 rows, found $rows" >&2; exit 1; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
awk -v a="$(median "${all[@]}")" -v b="$(median "${base[@]}")" -v l="$largest" -v t="$table" -v w="$wall" -v n="$runs" 'BEGIN {
  used = (a - b) * 1024; goal = 2 * l + t
  printf "merge      %.2f MiB above one file (peak %.1f MiB, one file %.1f MiB; median of %d)  goal %.2f MiB (largest %.2f MiB, table %.2f MiB)  %s; %d ms\n",
    used / 1048576, a / 1024, b / 1024, n, goal / 1048576, l / 1048576, t / 1048576, (used < goal ? "met" : "not met"), w }'

stall=$(dirname "$(dirname "$(dirname "$cli")")")/bench/bench_merge_data
if [ -x "$stall" ]; then
  echo "== the desktop's stall while merging 1,000 files (UI thread)"
  "$stall" --benchmark_format=console 2>/dev/null | grep MergeStall
else
  echo "== the desktop's stall while merging: $stall is not built, skipped"
fi
