#!/usr/bin/env bash
# Rendering many pages of one document, against `mutool draw`:
#   bench/render_pool.sh [QUARN_CLI] [RUNS]
# export: every page of a 352-page book (GeoTopo three times and its first
# page) as PNG at 150 dpi, `doc_export_images` through `run --script`
# against `mutool draw -r 150`: the median wall time and the median peak
# resident memory of each, and their ratios.
# page_render: warm calls over MCP on a 50,000-page file (a corpus page
# repeated), the median of the calls after the first, against one page of
# `mutool draw` (a whole process: open, draw, write).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-3}
corpus=${QUARN_CORPUS:-/work/shared/corpus/sample-files}
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
page=$corpus/001-trivial/minimal-document.pdf
[ -x "$cli" ] || { echo "bench/render_pool.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$geo" ] || { echo "bench/render_pool.sh: $geo is missing (set QUARN_CORPUS)" >&2; exit 2; }
[ -f "$page" ] || page=$(find "$corpus/001-trivial" -name '*.pdf' | head -n 1)
for tool in qpdf mutool python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/render_pool.sh: $tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

qpdf --empty --pages "$geo" "$geo" "$geo" "$geo" 1 -- "$work/book.pdf"
# 100 pages, then 500 of those: qpdf copies each page's objects anew.
args=()
for _ in $(seq 100); do args+=("$page"); done
qpdf --empty --pages "${args[@]}" -- "$work/p100.pdf"
args=()
for _ in $(seq 500); do args+=("$work/p100.pdf"); done
qpdf --empty --pages "${args[@]}" -- "$work/p50000.pdf"
echo "book: $(qpdf --show-npages "$work/book.pdf") pages; large: $(qpdf --show-npages "$work/p50000.pdf") pages"

cat >"$work/export.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$work/book.pdf"}},
 {"tool": "doc_export_images", "args": {"doc": 1, "folder": "$work/q", "dpi": 150}}]
JSON

# One timed run: "seconds kib" of the command, its outputs removed first.
measure() {
  rm -rf "$work/q" "$work/m"
  mkdir -p "$work/m"
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    echo "bench/render_pool.sh: failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  }
  cat "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/q.txt"
: >"$work/m.txt"
for _ in $(seq "$runs"); do
  measure "$cli" run --script "$work/export.json" >>"$work/q.txt"
  measure mutool draw -q -r 150 -o "$work/m/page%d.png" "$work/book.pdf" >>"$work/m.txt"
done
q_time=$(cut -d' ' -f1 "$work/q.txt" | median)
q_mem=$(cut -d' ' -f2 "$work/q.txt" | median)
m_time=$(cut -d' ' -f1 "$work/m.txt" | median)
m_mem=$(cut -d' ' -f2 "$work/m.txt" | median)
awk -v qt="$q_time" -v qm="$q_mem" -v mt="$m_time" -v mm="$m_mem" 'BEGIN {
  printf "export 352 pages at 150 dpi: quarn %.2f s %.0f MiB, mutool %.2f s %.0f MiB: time %.2fx, memory %.2fx\n",
         qt, qm / 1024, mt, mm / 1024, qt / mt, qm / mm }'

python3 - "$cli" "$work/p50000.pdf" <<'PY'
import json, statistics, subprocess, sys, time

cli, path = sys.argv[1], sys.argv[2]
server = subprocess.Popen([cli, "mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
ids = iter(range(1, 1 << 30))

def call(method, params):
    ident = next(ids)
    server.stdin.write(json.dumps({"jsonrpc": "2.0", "id": ident, "method": method, "params": params}) + "\n")
    server.stdin.flush()
    while True:
        reply = json.loads(server.stdout.readline())
        if reply.get("id") == ident:
            break
    if "error" in reply or reply.get("result", {}).get("isError"):
        sys.exit(f"bench/render_pool.sh: {method} failed: {json.dumps(reply)[:400]}")
    return reply

call("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                    "clientInfo": {"name": "render_pool.sh", "version": "1"}})
server.stdin.write(json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"}) + "\n")
server.stdin.flush()
start = time.perf_counter()
call("tools/call", {"name": "doc_open", "arguments": {"path": path}})
opened = time.perf_counter() - start
times = []
for page in [1, 25000, 50000, 2, 777, 49999, 3, 12345, 40000, 4, 5, 6]:
    start = time.perf_counter()
    call("tools/call", {"name": "page_render", "arguments": {"doc": 1, "page": page}})
    times.append(time.perf_counter() - start)
server.stdin.close()
server.wait()
start = time.perf_counter()
subprocess.run(["mutool", "draw", "-q", "-r", "96", "-o", "/dev/null", "-F", "png", path, "25000"], check=True)
peer = time.perf_counter() - start
warm = statistics.median(times[1:])
print(f"page_render on 50,000 pages: open {opened * 1000:.0f} ms, first call {times[0] * 1000:.0f} ms, "
      f"warm median {warm * 1000:.1f} ms (goal under 50 ms); mutool draw one page {peer * 1000:.0f} ms")
PY
