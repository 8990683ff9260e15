#!/usr/bin/env bash
# Whole-command timings of the commands that read each page's content once,
# against their qpdf peers, with the peak memory of one run of each, on
# GeoTopo (117 pages, about 1,300 named destinations under a /Limits tree,
# 41 bookmarks):
#   bench/one_parse.sh [QUARN_CLI] [RUNS]
# optimise: doc_optimize (run --script) / qpdf --object-streams=generate;
# reduce: doc_reduce, the same job with the standard choices, against the
# same peer;
# watermark: doc_watermark then doc_save / qpdf --overlay of a one-page stamp;
# split: split --every 1 / qpdf --split-pages; split-1000: the same of
# GeoTopo's pages repeated to 1,000 (written by qpdf --pages), goal: a peak
# memory at most 1.5x qpdf's, the time kept; check: check of a folder of
# eight copies (no peer: the time is printed for a before/after reading).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-9}
geo=${QUARN_GEOTOPO:-/work/shared/corpus/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf}
[ -x "$cli" ] || { echo "bench/one_parse.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$geo" ] || { echo "bench/one_parse.sh: $geo is missing (set QUARN_GEOTOPO)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$geo" "$work/geo.pdf"

cat >"$work/optimize.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$work/geo.pdf"}},
 {"tool": "doc_optimize", "args": {"doc": 1, "path": "$work/q-opt.pdf"}}]
JSON
cat >"$work/reduce.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$work/geo.pdf"}},
 {"tool": "doc_reduce", "args": {"doc": 1, "path": "$work/q-red.pdf"}}]
JSON
cat >"$work/watermark.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$work/geo.pdf"}},
 {"tool": "doc_watermark", "args": {"doc": 1, "text": "DRAFT"}},
 {"tool": "doc_save", "args": {"doc": 1, "path": "$work/q-wm.pdf"}}]
JSON
# qpdf's overlay needs a page to lay over: the stamp is one page of text.
python3 - "$work/stamp.pdf" <<'PY'
import sys
content = b"q BT /F1 96 Tf 0.5 g 1 0 0 1 100 400 Tm (DRAFT) Tj ET Q"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
out = bytearray(b"%PDF-1.4\n")
offsets = []
for i, o in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
pages=()
for i in 1 2 3 4 5 6 7 8; do pages+=("$work/geo.pdf" 1-z); done
qpdf --empty --pages "${pages[@]}" "$work/geo.pdf" 1-64 -- "$work/geo1000.pdf"
mkdir -p "$work/checked" "$work/qs" "$work/os"
for i in 1 2 3 4 5 6 7 8; do cp "$geo" "$work/checked/geo$i.pdf"; done

# Paired runs, alternating the two commands, each after its outputs are
# removed (untimed: quarn-cli never replaces a file); the median of each and
# of the per-pair ratios, then the peak memory of one run of each.
clean() { rm -rf "$work"/q-* "$work"/o-* "$work/qs" "$work/os"; mkdir -p "$work/qs" "$work/os"; }
peer_label=qpdf
# shellcheck source=paired.sh
. "$here/paired.sh"

measure optimise "$cli" run --script "$work/optimize.json" \
  -- qpdf --object-streams=generate "$work/geo.pdf" "$work/o-opt.pdf"
measure reduce "$cli" run --script "$work/reduce.json" \
  -- qpdf --object-streams=generate "$work/geo.pdf" "$work/o-opt.pdf"
measure watermark "$cli" run --script "$work/watermark.json" \
  -- qpdf "$work/geo.pdf" --overlay "$work/stamp.pdf" --repeat=1 -- "$work/o-wm.pdf"
measure split "$cli" split "$work/geo.pdf" --every 1 --out-dir "$work/qs" \
  -- qpdf --split-pages "$work/geo.pdf" "$work/os/p.pdf"
measure split-1000 "$cli" split "$work/geo1000.pdf" --every 1 --out-dir "$work/qs" \
  -- qpdf --split-pages "$work/geo1000.pdf" "$work/os/p.pdf"
times=()
for ((i = 0; i < 3; i++)); do
  s=$(date +%s%N); "$cli" check "$work/checked" >/dev/null 2>&1 || true; e=$(date +%s%N)
  times+=($(( (e - s) / 1000 )))
done
printf 'check      quarn %8.1f ms  (8 copies, median of 3)\n' \
  "$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p | awk '{print $1 / 1000}')"
