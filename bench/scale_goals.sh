#!/usr/bin/env bash
# Whole-process goals at scale, each against its peer in paired runs:
# info of files of about 5,000, 20,000 and 50,000 pages made with
# `qpdf --pages` from GeoTopo and from a 352-page book (GeoTopo three times
# and its first page) against pdfinfo (goal: at most 1.0x its wall time,
# 1.0x its processor time and 2x its peak memory), `render --page 1
# --dpi 150` of GeoTopo's files against `mutool draw -r 150` of page 1
# (goal: at most 1.0x its wall time and 1.0x its processor time; the
# processor time is user and system time of every thread), and the office export of GeoTopo and of the book to
# .docx and .html (`quarn-cli run`, opening included) against
# `pdftotext -layout` (goal: at most 1.0x its wall time and 1.5x its
# memory), and opening GeoTopo and the
# files of GeoTopo's pages into a session (`quarn-cli run` of one
# doc_open) against `qpdf --show-npages` (goal: at most 1.5x its wall time
# and 2x its memory). Each line gives the medians of
# the per-pair ratios of wall time, processor time and peak memory, and
# whether the goal is met. With QUARN_BEFORE naming an earlier quarn-cli,
# each output of the two (info of every file, the exports of GeoTopo and
# the book, page 1 of GeoTopo's page files as PNG, the
# opening and doc_info of GeoTopo and its page files) must
# be the same bytes, and every goal is measured for the earlier one too, in
# runs interleaved with the same peer's.
# QUARN_GOALS=office (or info, render, open) measures only that group.
#   [QUARN_BEFORE=OLD_CLI] [QUARN_GOALS=GROUP] bench/scale_goals.sh [QUARN_CLI] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-5}
corpus=${QUARN_CORPUS:-/work/shared/corpus/sample-files}
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
[ -x "$cli" ] || { echo "bench/scale_goals.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$geo" ] || { echo "bench/scale_goals.sh: $geo is missing (set QUARN_CORPUS)" >&2; exit 2; }
for tool in qpdf pdfinfo pdftotext mutool python3; do
  command -v "$tool" >/dev/null || { echo "bench/scale_goals.sh: $tool is missing" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench/scale_goals.sh: /usr/bin/time is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wants() { [ -z "${QUARN_GOALS:-}" ] || [ "$QUARN_GOALS" = "$1" ]; }
qpdf --empty --pages "$geo" "$geo" "$geo" "$geo" 1 -- "$work/book.pdf"
# Copies of a file given again and again: qpdf writes each copy's pages
# anew, so the pages of a copy share only that copy's streams.
repeat() {  # SOURCE COPIES OUT
  local args=() i
  for ((i = 0; i < $2; i++)); do args+=("$1"); done
  qpdf --empty --pages "${args[@]}" -- "$3"
}
if wants info || wants render || wants open; then
  repeat "$geo" 43 "$work/geo5k.pdf"
  repeat "$geo" 171 "$work/geo20k.pdf"
  repeat "$geo" 428 "$work/geo50k.pdf"
fi
if wants info; then
  repeat "$work/book.pdf" 15 "$work/book5k.pdf"
  repeat "$work/book.pdf" 57 "$work/book20k.pdf"
  repeat "$work/book.pdf" 142 "$work/book50k.pdf"
fi

# One timed run: "wall cpu kib", after the outputs are removed; the times
# to the microsecond (a run of info takes a few hundredths of a second).
# The peak memory is GNU time's: a child of python itself would count the
# pages it shared with python before it ran the command.
timed() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  python3 - "$work/rss" "$@" 2>"$work/err" <<'PY' || {
import resource, subprocess, sys, time
rss = sys.argv[1]
# The processor time of the command alone: python itself may start with some
# counted already (a launcher that ran programs before it became python
# hands their time on), which would add the same to both sides of a ratio.
ahead = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.perf_counter()
done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss] + sys.argv[2:], stdout=subprocess.DEVNULL,
                      stderr=subprocess.PIPE)
wall = time.perf_counter() - start
use = resource.getrusage(resource.RUSAGE_CHILDREN)
if done.returncode != 0:
    sys.stderr.write(done.stderr.decode(errors="replace"))
    sys.exit(1)
with open(rss) as f:
    kib = int(f.read().split()[-1])
print(f"{wall:.6f} {use.ru_utime + use.ru_stime - ahead.ru_utime - ahead.ru_stime:.6f} {kib}")
PY
    echo "bench/scale_goals.sh: failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  }
}

# goal NAME WALL CPU MEMORY OURS... -- THEIRS...; "-" for a ratio with no goal.
goal() {
  local name=$1 wall=$2 cpu=$3 memory=$4
  shift 4
  local -a ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  timed "${ours[@]}" >/dev/null
  timed "${theirs[@]}" >/dev/null
  : >"$work/pairs"
  for _ in $(seq "$runs"); do
    echo "$(timed "${ours[@]}") $(timed "${theirs[@]}")" >>"$work/pairs"
  done
  awk -v name="$name" -v gw="$wall" -v gc="$cpu" -v gm="$memory" '
    function med(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    { qw[NR] = $1; qm[NR] = $3; pw[NR] = $4; pm[NR] = $6
      rw[NR] = $1 / ($4 > 0 ? $4 : 0.001); rc[NR] = $2 / ($5 > 0 ? $5 : 0.001); rm[NR] = $3 / ($6 > 0 ? $6 : 1) }
    END {
      n = NR; w = med(rw, n); c = med(rc, n); m = med(rm, n)
      printf "%-12s quarn %.3f s %.0f MiB, peer %.3f s %.0f MiB: wall %.2fx cpu %.2fx memory %.2fx: %s\n",
        name, med(qw, n), med(qm, n) / 1024, med(pw, n), med(pm, n) / 1024, w, c, m,
        ((gw == "-" || w <= gw) && (gc == "-" || c <= gc) && (gm == "-" || m <= gm) ? "goal met" : "goal missed") }' \
    "$work/pairs"
}

before=${QUARN_BEFORE:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "bench/scale_goals.sh: $before is not an executable" >&2; exit 2; }
for f in geo book; do
  src=$work/$f.pdf
  [ "$f" = geo ] && src=$geo
  for ext in docx html; do
    cat >"$work/$f-$ext.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$src"}},
 {"tool": "doc_export_office", "args": {"doc": 1, "path": "$work/out/$f.$ext"}}]
JSON
  done
done

for f in geo geo5k geo20k geo50k; do
  src=$work/$f.pdf
  [ "$f" = geo ] && src=$geo
  printf '[{"tool": "doc_open", "args": {"path": "%s"}}]\n' "$src" >"$work/open-$f.json"
  printf '[{"tool": "doc_open", "args": {"path": "%s"}}, {"tool": "doc_info", "args": {"doc": 1}}]\n' "$src" \
    >"$work/opened-$f.json"
done

if [ -n "$before" ]; then
  same=0
  wants open && for f in geo geo5k geo20k geo50k; do
    "$cli" run --script "$work/opened-$f.json" >"$work/now.txt"
    "$before" run --script "$work/opened-$f.json" >"$work/then.txt"
    cmp -s "$work/now.txt" "$work/then.txt" || { echo "open-$f: doc_info differs from the earlier build's"; same=1; }
  done
  # The same bytes from both: info's output, and each export (the Word
  # file's parts carry a fixed date, so the archives compare whole).
  wants info && for f in geo5k geo20k geo50k book5k book20k book50k; do
    "$cli" info "$work/$f.pdf" >"$work/now.txt"
    "$before" info "$work/$f.pdf" >"$work/then.txt"
    cmp -s "$work/now.txt" "$work/then.txt" || { echo "info-$f: the output differs from the earlier build's"; same=1; }
  done
  # Page 1 drawn by both: the same image bytes (the "rendered page" line
  # on standard error carries the time taken, so it is not compared).
  wants render && for f in geo5k geo20k geo50k; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$cli" render "$work/$f.pdf" --page 1 --dpi 150 --out "$work/now.png" 2>/dev/null
    "$before" render "$work/$f.pdf" --page 1 --dpi 150 --out "$work/then.png" 2>/dev/null
    cmp -s "$work/now.png" "$work/then.png" || { echo "render-$f: page 1 differs from the earlier build's"; same=1; }
  done
  wants office && for f in geo book; do
    for ext in docx html; do
      rm -rf "$work/out"; mkdir -p "$work/out"
      "$cli" run --script "$work/$f-$ext.json" >/dev/null && mv "$work/out/$f.$ext" "$work/now.$ext"
      rm -rf "$work/out"; mkdir -p "$work/out"
      "$before" run --script "$work/$f-$ext.json" >/dev/null && mv "$work/out/$f.$ext" "$work/then.$ext"
      cmp -s "$work/now.$ext" "$work/then.$ext" ||
        { echo "office-$f-$ext: the export differs from the earlier build's"; same=1; }
    done
  done
  [ "$same" -eq 0 ] && echo "outputs: the same bytes as the earlier build's"
fi

builds=("$cli")
[ -n "$before" ] && builds=("$before" "$cli")
# Each build's program is read from the file anew: a file written a moment
# ago (a fresh link or copy) sits in the page cache in larger pieces than
# one read back, and a process maps a whole piece where it touches one page
# of it, which counts some MiB more memory against the build just made.
sync
python3 - "${builds[@]}" <<'PY'
import os, sys
for path in sys.argv[1:]:
    fd = os.open(path, os.O_RDONLY)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)
PY
for build in "${builds[@]}"; do
  [ -n "$before" ] && echo "-- ${build}"
  wants info && echo "info vs pdfinfo (goal: wall <= 1.0x, cpu <= 1.0x, memory <= 2x); medians of $runs paired runs"
  wants info && for f in geo5k geo20k geo50k book5k book20k book50k; do
    goal "info-$f" 1.0 1.0 2.0 "$build" info "$work/$f.pdf" -- pdfinfo "$work/$f.pdf"
  done
  wants render && echo "render --page 1 --dpi 150 vs mutool draw -r 150 (goal: wall <= 1.0x, cpu <= 1.0x)"
  wants render && for f in geo5k geo20k geo50k; do
    goal "render-$f" 1.0 1.0 - "$build" render "$work/$f.pdf" --page 1 --dpi 150 --out "$work/out/q.png" \
      -- mutool draw -q -r 150 -o "$work/out/m.png" "$work/$f.pdf" 1
  done
  wants open && echo "session open vs qpdf --show-npages (goal: wall <= 1.5x, memory <= 2x)"
  wants open && for f in geo geo5k geo20k geo50k; do
    src=$work/$f.pdf
    [ "$f" = geo ] && src=$geo
    goal "open-$f" 1.5 - 2.0 "$build" run --script "$work/open-$f.json" -- qpdf --show-npages "$src"
  done
  wants office && echo "office export vs pdftotext -layout (goal: wall <= 1.0x, memory <= 1.5x)"
  wants office && for f in geo book; do
    src=$work/$f.pdf
    [ "$f" = geo ] && src=$geo
    for ext in docx html; do
      goal "office-$f-$ext" 1.0 - 1.5 "$build" run --script "$work/$f-$ext.json" -- pdftotext -layout "$src" "$work/out/$f.txt"
    done
  done
done
